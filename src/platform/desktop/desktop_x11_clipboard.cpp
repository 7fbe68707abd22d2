// The X clipboard (the CLIPBOARD selection) for the consoles that have no
// window of their own: reading what another program holds, and holding our
// own text, answered to whoever asks while the program pumps.  Owns a small
// unmapped window on the desktop's connection and the text it holds; X
// keeps the text only while we run (as long as we own the selection).
#include <X11/Xatom.h>
#include <poll.h>

#include <string>

#include "base/clock.h"
#include "base/codepage.h"
#include "platform/desktop/desktop_x11_internal.h"

namespace {

// How long a reading waits for the owner's answer: an owner that hangs
// must not hold the script.
constexpr uint64_t kAnswerLimitMs = 2000;

Window own = 0;
bool holding = false;
std::string heldUtf8;

struct Atoms {
  Atom clipboard, utf8, text, targets, incr, property;
} atom;

Display* dpy() { return x11DesktopDisplay(); }

bool ready() {
  if (own) return true;
  if (!dpy()) return false;
  Display* d = dpy();
  own = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, own, PropertyChangeMask);
  atom = {XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False),
          XInternAtom(d, "TEXT", False),      XInternAtom(d, "TARGETS", False),
          XInternAtom(d, "INCR", False),      XInternAtom(d, "OUVINO_CLIPBOARD", False)};
  return own != 0;
}

// The next event of the given type for our window, waiting up to the
// deadline on the connection itself.
bool nextEvent(int type, XEvent& event, uint64_t deadline) {
  Display* d = dpy();
  for (;;) {
    if (XCheckTypedWindowEvent(d, own, type, &event)) return true;
    uint64_t now = clockMonotonicMs();
    if (now >= deadline) return false;
    pollfd p = {ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, static_cast<int>(deadline - now));
    XEventsQueued(d, QueuedAfterReading);
  }
}

// The property's bytes, deleted once read (the owner of a long text
// sends the next piece when it sees the deletion).
bool takeProperty(std::string& bytes, Atom& type) {
  int format;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy(), own, atom.property, 0, 0x1000000, True, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success)
    return false;
  if (data) bytes.append(reinterpret_cast<char*>(data), count * (format == 32 ? sizeof(long) : format / 8));
  if (data) XFree(data);
  return true;
}

// A long text comes in pieces, each announced by a new value of the
// property, until an empty one.
bool takeIncrementally(std::string& bytes, uint64_t deadline) {
  bytes.clear();
  for (XEvent event; nextEvent(PropertyNotify, event, deadline);) {
    if (event.xproperty.atom != atom.property || event.xproperty.state != PropertyNewValue) continue;
    std::string piece;
    Atom type;
    if (!takeProperty(piece, type)) return false;
    if (piece.empty()) return true;
    bytes += piece;
  }
  return false;
}

// The selection converted to target: false when the owner refused it or
// did not answer in time.
bool convert(Atom target, std::string& bytes) {
  Display* d = dpy();
  XDeleteProperty(d, own, atom.property);
  XConvertSelection(d, atom.clipboard, target, atom.property, own, CurrentTime);
  XFlush(d);
  uint64_t deadline = clockMonotonicMs() + kAnswerLimitMs;
  XEvent event;
  if (!nextEvent(SelectionNotify, event, deadline) || event.xselection.property == None) return false;
  Atom type = None;
  bytes.clear();
  if (!takeProperty(bytes, type)) return false;
  return type != atom.incr || takeIncrementally(bytes, deadline);
}

// A request for something we do not hold (or no longer) is answered with
// no property: a refusal the asker sees at once.
void answer(const XSelectionRequestEvent& request) {
  Display* d = dpy();
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  reply.property = request.property == None ? request.target : request.property;
  if (!holding) {
    reply.property = None;
  } else if (request.target == atom.targets) {
    Atom offered[] = {atom.targets, atom.utf8, atom.text, XA_STRING};
    XChangeProperty(d, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(offered), 4);
  } else if (request.target == atom.utf8 || request.target == atom.text || request.target == XA_STRING) {
    // STRING is Latin-1, whose characters are the code page's but for 0x80-0x9F.
    std::string text = request.target == XA_STRING ? utf8ToAnsi(heldUtf8) : heldUtf8;
    if (request.target == XA_STRING)
      for (char& c : text)
        if (static_cast<uint8_t>(c) >= 0x80 && static_cast<uint8_t>(c) < 0xA0) c = '?';
    Atom type = request.target == XA_STRING ? XA_STRING : atom.utf8;
    XChangeProperty(d, request.requestor, reply.property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  } else {
    reply.property = None;
  }
  XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

}  // namespace

// Our own text is answered without a round trip through the server.
bool x11ClipboardGet(std::string& ansiText) {
  if (!ready()) return false;
  x11ClipboardServe();
  Window owner = XGetSelectionOwner(dpy(), atom.clipboard);
  if (owner == own && holding) {
    ansiText = utf8ToAnsi(heldUtf8);
    return true;
  }
  ansiText.clear();
  if (owner == None) return true;
  std::string bytes;
  if (convert(atom.utf8, bytes)) ansiText = utf8ToAnsi(bytes);
  else if (convert(XA_STRING, bytes)) ansiText = bytes;
  else return false;
  return true;
}

bool x11ClipboardSet(const std::string& ansiText) {
  if (!ready()) return false;
  heldUtf8 = ansiToUtf8(ansiText);
  XSetSelectionOwner(dpy(), atom.clipboard, own, CurrentTime);
  holding = XGetSelectionOwner(dpy(), atom.clipboard) == own;
  return holding;
}

void x11ClipboardServe() {
  Display* d = dpy();
  if (!own || !d) return;
  XEvent event;
  while (XCheckTypedWindowEvent(d, own, SelectionRequest, &event) ||
         XCheckTypedWindowEvent(d, own, SelectionClear, &event)) {
    if (event.type == SelectionClear) holding = false;
    else answer(event.xselectionrequest);
  }
  XFlush(d);
}
