// A window for the desktop tests: it logs what reaches it, one line each,
// to the file named first, and is titled with the second argument (UTF-8).
//   ready                       mapped (and first focused, when a manager gives focus)
//   focus in | focus out
//   press <keysym name>         every key press, before any composing
//   text <utf-8>                what the press typed, after the input method
//   release <keysym name>
//   button <n> <x> <y> <root x> <root y>
//   closed                      asked to close (WM_DELETE_WINDOW): it ends
// Keys are composed by Xlib's own input method (dead keys included), as
// an ordinary program's are.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

FILE* logFile = nullptr;

void say(const char* format, const char* text = "") {
  fprintf(logFile, format, text);
  fputc('\n', logFile);
  fflush(logFile);
}

const char* symName(KeySym sym) {
  const char* name = XKeysymToString(sym);
  return name ? name : "NoSymbol";
}

void keyPress(XEvent& event, XIC ic) {
  char buffer[64];
  KeySym sym = NoSymbol;
  XLookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
  say("press %s", symName(sym));
  if (XFilterEvent(&event, None)) return;
  Status status;
  int n = Xutf8LookupString(ic, &event.xkey, buffer, sizeof buffer - 1, &sym, &status);
  if (n <= 0 || (status != XLookupChars && status != XLookupBoth)) return;
  buffer[n] = '\0';
  say("text %s", buffer);
}

void keyRelease(XEvent& event) {
  char buffer[16];
  KeySym sym = NoSymbol;
  XLookupString(&event.xkey, buffer, sizeof buffer, &sym, nullptr);
  say("release %s", symName(sym));
}

void button(const XButtonEvent& b) {
  fprintf(logFile, "button %u %d %d %d %d\n", b.button, b.x, b.y, b.x_root, b.y_root);
  fflush(logFile);
}

Window makeWindow(Display* display, const char* title) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 400, 300, 0, 0,
                                      WhitePixel(display, DefaultScreen(display)));
  Xutf8SetWMProperties(display, window, title, title, nullptr, 0, nullptr, nullptr, nullptr);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title), static_cast<int>(strlen(title)));
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, window, &deleteWindow, 1);
  XSelectInput(display, window,
               KeyPressMask | KeyReleaseMask | ButtonPressMask | FocusChangeMask | StructureNotifyMask);
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !(logFile = fopen(argv[1], "w"))) return 2;
  if (!setlocale(LC_ALL, "C.UTF-8")) setlocale(LC_ALL, "");
  XSetLocaleModifiers("@im=none");
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 3;
  Window window = makeWindow(display, argv[2]);
  XIM im = XOpenIM(display, nullptr, nullptr, nullptr);
  XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                          XNFocusWindow, window, nullptr)
              : nullptr;
  if (!ic) return 4;
  XMapWindow(display, window);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  for (XEvent event;;) {
    XNextEvent(display, &event);
    if (event.type == MapNotify) say("ready");
    else if (event.type == FocusIn) say("focus in");
    else if (event.type == FocusOut) say("focus out");
    else if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
    else if (event.type == KeyPress) keyPress(event, ic);
    else if (event.type == KeyRelease) keyRelease(event);
    else if (event.type == ButtonPress) button(event.xbutton);
    else if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow) break;
  }
  say("closed");
  XDestroyIC(ic);
  XCloseIM(im);
  XCloseDisplay(display);
  return 0;
}
