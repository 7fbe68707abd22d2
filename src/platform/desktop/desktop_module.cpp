// The X11 desktop as the program reaches it: its module, loaded when the
// desktop is first chosen.  Owns nothing.
#include "platform/desktop/desktop_backend.h"
#include "platform/library/library.h"

const DesktopBackend* x11Desktop() {
  auto module = static_cast<const DesktopModule*>(libraryBackend("desktop"));
  return module ? module->open() : nullptr;
}
