// The X display's desktop (being built): none opens yet.
#include "platform/desktop.h"

const DesktopBackend* x11Desktop() { return nullptr; }
