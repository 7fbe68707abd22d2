// The AT-SPI backend as the program reaches it: its module, loaded when the
// accessibility facility is first chosen.  Owns nothing.
#include "platform/accessibility/accessibility_backend.h"
#include "platform/library/library.h"

const AccessibilityBackend* atspiAccessibility() {
  auto module = static_cast<const AccessibilityModule*>(libraryBackend("accessibility"));
  return module ? module->connect() : nullptr;
}
