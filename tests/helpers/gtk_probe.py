#!/usr/bin/env python3
# A GTK 3 window for the accessibility tests: a button, a ticked insensitive
# check box, an entry with text and a slider.  Once the window is shown it
# writes to the file named by its argument one line per widget: its name
# and its screen rectangle (left top width height), then "ready".  The
# window manager places a window before it maps it, and an idle call runs
# after GTK's layout and drawing, so one queued when the window is mapped
# sees the widgets' final rectangles.
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def rectangle(widget):
    _, x, y = widget.get_window().get_origin()
    a = widget.get_allocation()
    return "%d %d %d %d" % (x + a.x, y + a.y, a.width, a.height)


def report(widgets, path):
    with open(path + ".part", "w") as out:
        for name, widget in widgets:
            out.write("%s %s\n" % (name, rectangle(widget)))
        out.write("ready\n")
    import os
    os.rename(path + ".part", path)
    return False


def main():
    window = Gtk.Window(title="Sonda")
    window.set_default_size(320, 240)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    button = Gtk.Button(label="Gravar")
    check = Gtk.CheckButton(label="Silenciar")
    check.set_active(True)
    check.set_sensitive(False)
    entry = Gtk.Entry()
    entry.set_text("rádio livre")
    slider = Gtk.Scale.new_with_range(Gtk.Orientation.HORIZONTAL, 0, 100, 1)
    slider.set_value(42)
    for widget in (button, check, entry, slider):
        box.pack_start(widget, False, False, 0)
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    widgets = [("button", button), ("check", check), ("entry", entry), ("slider", slider)]

    def mapped(*_):
        GLib.idle_add(report, widgets, sys.argv[1])
        return False

    window.connect("map-event", mapped)
    Gtk.main()


main()
