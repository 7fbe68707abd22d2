// The X display's desktop: a connection of its own (the console window
// keeps SDL's), the pointer through XTest, and the windows as a window
// manager with EWMH tells them (_NET_CLIENT_LIST_STACKING, _NET_WM_STATE,
// _NET_ACTIVE_WINDOW, _NET_FRAME_EXTENTS), with the plain X answers where
// there is none.  An X error (a window gone between the listing and the
// action) is noted and never ends the program, and neither does the loss
// of the connection: Xlib's exit on it is replaced by a note, and from then
// on every operation is refused and counted, so the command that meets it
// fails.  Owns the connection, its loss and the atoms; the keyboard half
// lives in desktop_x11_keys.cpp, the clipboard in desktop_x11_clipboard.cpp.
// The three are built as the module libouvino_desktop.so, so that Xlib and
// XTest load only when a script first reaches the desktop.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "platform/desktop/desktop_backend.h"
#include "platform/desktop/desktop_x11_internal.h"
#include "platform/library/library.h"
#include "base/program.h"

namespace {

Display* display = nullptr;
bool opened = false;
int lastError = 0;
bool lost = false;

// Xlib calls this after its own report of the loss, instead of ending the
// process; once it returns, Xlib makes no more requests on the connection.
void noteLoss(Display*, void*) {
  lost = true;
  ++desktopRefusedOperations;
}

// Xlib's own handler of a lost connection ends the process; this one
// returns, so that the connection's exit handler is called next (the
// window console's connection has one of its own too).
int returnFromLoss(Display*) { return 0; }

// An operation on a lost connection does nothing and gives the empty answer.
template <auto Operation>
struct Guarded;
template <typename Result, typename... Args, Result (*Operation)(Args...)>
struct Guarded<Operation> {
  static Result call(Args... args) {
    if (!lost) return Operation(args...);
    ++desktopRefusedOperations;
    return Result();
  }
};

struct Atoms {
  Atom clientListStacking, clientList, wmName, utf8, activeWindow, wmState, hidden, maxVert, maxHorz,
      frameExtents, protocols, deleteWindow, closeWindow, icccmState, supportingCheck;
} atom;

int noteError(Display*, XErrorEvent* error) {
  lastError = error->error_code;
  return 0;
}

Atom intern(const char* name) { return XInternAtom(display, name, False); }

void internAtoms() {
  atom = {intern("_NET_CLIENT_LIST_STACKING"), intern("_NET_CLIENT_LIST"), intern("_NET_WM_NAME"),
          intern("UTF8_STRING"), intern("_NET_ACTIVE_WINDOW"), intern("_NET_WM_STATE"),
          intern("_NET_WM_STATE_HIDDEN"), intern("_NET_WM_STATE_MAXIMIZED_VERT"),
          intern("_NET_WM_STATE_MAXIMIZED_HORZ"), intern("_NET_FRAME_EXTENTS"), intern("WM_PROTOCOLS"),
          intern("WM_DELETE_WINDOW"), intern("_NET_CLOSE_WINDOW"), intern("WM_STATE"),
          intern("_NET_SUPPORTING_WM_CHECK")};
}

Window root() { return DefaultRootWindow(display); }

// A property as a list of 32-bit items (longs in Xlib's hands).
std::vector<unsigned long> longs(Window window, Atom property, Atom type) {
  Atom actualType;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &after,
                         &data) == Success && data && format == 32)
    items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
  if (data) XFree(data);
  return items;
}

std::string utf8Property(Window window, Atom property) {
  Atom actualType;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, atom.utf8, &actualType, &format, &count,
                         &after, &data) == Success && data && format == 8)
    text.assign(reinterpret_cast<char*>(data), count);
  if (data) XFree(data);
  return text;
}

// WM_NAME in Latin-1 (STRING) or another encoding Xlib converts.
std::string icccmName(Window window) {
  XTextProperty property{};
  if (!XGetWMName(display, window, &property) || !property.value) return "";
  std::string text;
  char** list = nullptr;
  int count = 0;
  if (property.encoding == XA_STRING)
    text = ansiToUtf8(std::string(reinterpret_cast<char*>(property.value), property.nitems));
  else if (Xutf8TextPropertyToTextList(display, &property, &list, &count) >= Success && count > 0)
    text = list[0];
  if (list) XFreeStringList(list);
  XFree(property.value);
  return text;
}

std::string windowTitle(Window window) {
  std::string utf8 = utf8Property(window, atom.wmName);
  if (utf8.empty()) utf8 = icccmName(window);
  return utf8ToAnsi(utf8);
}

bool hasState(Window window, Atom state) {
  std::vector<unsigned long> states = longs(window, atom.wmState, XA_ATOM);
  return std::find(states.begin(), states.end(), state) != states.end();
}

bool iconic(Window window) {
  std::vector<unsigned long> state = longs(window, atom.icccmState, atom.icccmState);
  return hasState(window, atom.hidden) || (!state.empty() && state[0] == IconicState);
}

bool viewable(Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// Without a window manager's list: the root's children, those whose
// client sits one level down (a frame) counted as that client.
std::vector<Window> treeClients() {
  Window rootReturn, parent, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> clients;
  if (!XQueryTree(display, root(), &rootReturn, &parent, &children, &count)) return clients;
  for (unsigned i = 0; i < count; i++) clients.push_back(children[i]);
  if (children) XFree(children);
  return clients;
}

// A window manager's lists are believed even when empty.
std::vector<Window> stackingOrder() {
  std::vector<unsigned long> list = longs(root(), atom.clientListStacking, XA_WINDOW);
  if (list.empty()) list = longs(root(), atom.clientList, XA_WINDOW);
  std::vector<Window> windows(list.begin(), list.end());
  if (windows.empty() && longs(root(), atom.supportingCheck, XA_WINDOW).empty()) windows = treeClients();
  std::reverse(windows.begin(), windows.end());  // topmost first
  return windows;
}

void listWindows(std::vector<DesktopWindow>& windows) {
  windows.clear();
  for (Window w : stackingOrder()) {
    DesktopWindow d;
    d.id = w;
    d.title = windowTitle(w);
    d.visible = viewable(w);
    d.minimized = iconic(w);
    windows.push_back(d);
  }
}

void sendToRoot(Window window, Atom type, long a, long b, long c) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = a;
  event.xclient.data.l[1] = b;
  event.xclient.data.l[2] = c;
  event.xclient.data.l[3] = 2;  // a request from a pager: the window manager does as asked
  XSendEvent(display, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void activate(Window window) {
  XMapRaised(display, window);
  sendToRoot(window, atom.activeWindow, 2, CurrentTime, 0);
}

void setMaximized(Window window, bool on) {
  sendToRoot(window, atom.wmState, on ? 1 : 0, static_cast<long>(atom.maxVert), static_cast<long>(atom.maxHorz));
}

bool acceptsDelete(Window window) {
  Atom* protocols = nullptr;
  int count = 0;
  bool found = false;
  if (XGetWMProtocols(display, window, &protocols, &count))
    for (int i = 0; i < count; i++) found = found || protocols[i] == atom.deleteWindow;
  if (protocols) XFree(protocols);
  return found;
}

void closeWindow(Window window) {
  if (!acceptsDelete(window)) return sendToRoot(window, atom.closeWindow, CurrentTime, 2, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom.protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(atom.deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
}

// A window gone since the listing is refused before anything is sent.
bool act(uint64_t id, WindowAction action) {
  Window window = static_cast<Window>(id);
  XWindowAttributes attributes;
  lastError = 0;
  if (!XGetWindowAttributes(display, window, &attributes) || lastError) return false;
  if (action == WindowAction::Close) closeWindow(window);
  if (action == WindowAction::Minimize) XIconifyWindow(display, window, DefaultScreen(display));
  if (action == WindowAction::Normal || action == WindowAction::Maximize) {
    setMaximized(window, action == WindowAction::Maximize);
    activate(window);
  }
  XSync(display, False);
  return lastError == 0;
}

WindowState state(uint64_t id) {
  Window window = static_cast<Window>(id);
  XWindowAttributes attributes;
  lastError = 0;
  if (!XGetWindowAttributes(display, window, &attributes) || lastError) return WindowState::Gone;
  if (iconic(window)) return WindowState::Minimized;
  return hasState(window, atom.maxVert) && hasState(window, atom.maxHorz) ? WindowState::Maximized
                                                                          : WindowState::Normal;
}

// The window just below the root that holds w (w itself when it is one).
Window topLevelOf(Window window) {
  Window rootReturn, parent, *children = nullptr;
  unsigned count;
  while (window && window != root() && XQueryTree(display, window, &rootReturn, &parent, &children, &count)) {
    if (children) XFree(children);
    children = nullptr;
    if (parent == rootReturn) return window;
    window = parent;
  }
  return 0;
}

Window focused() {
  Window window = 0;
  int revert;
  XGetInputFocus(display, &window, &revert);
  return window == PointerRoot ? 0 : window;
}

uint64_t foreground() {
  std::vector<unsigned long> active = longs(root(), atom.activeWindow, XA_WINDOW);
  if (!active.empty()) return active[0];
  return topLevelOf(focused());
}

std::string title(uint64_t id) { return windowTitle(static_cast<Window>(id)); }

bool frame(uint64_t id, int& left, int& top, int& frameWidth) {
  Window window = static_cast<Window>(id), child;
  lastError = 0;
  int x = 0, y = 0;
  if (!XTranslateCoordinates(display, window, root(), 0, 0, &x, &y, &child) || lastError) return false;
  std::vector<unsigned long> extents = longs(window, atom.frameExtents, XA_CARDINAL);
  int side = extents.size() == 4 ? static_cast<int>(extents[0]) : 0;
  int above = extents.size() == 4 ? static_cast<int>(extents[2]) : 0;
  left = x - side, top = y - above, frameWidth = side;
  return true;
}

// The focused window's title, or its nearest titled parent's.
std::string focusTitle() {
  Window rootReturn, parent, *children = nullptr;
  unsigned count;
  for (Window window = focused(); window && window != root(); window = parent) {
    std::string text = windowTitle(window);
    if (!text.empty()) return text;
    if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count)) break;
    if (children) XFree(children);
  }
  return "";
}

void movePointer(int x, int y) {
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
}

void button(int which, bool up) {
  static const unsigned kButtons[] = {1, 3, 2};
  if (which < 0 || which > 2) return;
  XTestFakeButtonEvent(display, kButtons[which], up ? False : True, CurrentTime);
  XSync(display, False);
}

bool pointerPosition(int& x, int& y) {
  Window rootReturn, child;
  int winX, winY;
  unsigned mask;
  return XQueryPointer(display, root(), &rootReturn, &child, &x, &y, &winX, &winY, &mask);
}

// XTest must be there: without it nothing could be typed or clicked.
bool openDisplay() {
  if (programEnv("DISPLAY").empty()) return false;
  XSetErrorHandler(noteError);
  display = XOpenDisplay(nullptr);
  int event, error, major, minor;
  if (display && XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XSetIOErrorHandler(returnFromLoss);
    XSetIOErrorExitHandler(display, noteLoss, nullptr);
    internAtoms();
    return true;
  }
  if (display) XCloseDisplay(display);
  display = nullptr;
  return false;
}

// Served at every pump: after a loss there is no one to answer, and a pump
// is no command to fail.
void serveClipboardUnlessLost() {
  if (!lost) x11ClipboardServe();
}

const DesktopBackend kX11Desktop = {"x11",
                                    Guarded<x11KeyScan>::call,
                                    Guarded<x11DeadKeyScan>::call,
                                    Guarded<x11Key>::call,
                                    Guarded<x11TypeCharacter>::call,
                                    Guarded<x11Settle>::call,
                                    Guarded<movePointer>::call,
                                    Guarded<button>::call,
                                    Guarded<pointerPosition>::call,
                                    Guarded<listWindows>::call,
                                    Guarded<act>::call,
                                    Guarded<state>::call,
                                    Guarded<foreground>::call,
                                    Guarded<title>::call,
                                    Guarded<frame>::call,
                                    Guarded<focusTitle>::call,
                                    Guarded<x11ClipboardGet>::call,
                                    Guarded<x11ClipboardSet>::call,
                                    serveClipboardUnlessLost};

}  // namespace

Display* x11DesktopDisplay() { return lost ? nullptr : display; }

namespace {

const DesktopBackend* openX11Desktop() {
  if (!opened) opened = true, openDisplay();
  return display ? &kX11Desktop : nullptr;
}

}  // namespace

OUVINO_BACKEND_ENTRY {
  static const DesktopModule module = {openX11Desktop};
  return &module;
}
