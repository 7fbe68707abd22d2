// The console window as the program reaches it: its module, loaded when a
// display is first looked for (or a test asks for the window).  The calls
// that may come before that, or from another thread, pass on only once it
// is loaded.  Owns the pointer to the loaded module.
#include <atomic>

#include "base/program.h"
#include "console/window/console_window.h"
#include "platform/library/library.h"

namespace {

std::atomic<const WindowModule*> loaded{nullptr};

const WindowModule* module() {
  if (!loaded) loaded = static_cast<const WindowModule*>(libraryBackend("window"));
  return loaded;
}

}  // namespace

const ConsoleBackend* windowConsole() { return module() ? module()->console : nullptr; }

const ConsoleBackend* windowConsoleIfLoaded() { return loaded ? loaded.load()->console : nullptr; }

// Unforced, only a named display counts, and without one nothing is loaded.
bool windowConsoleAvailable(bool forced) {
  bool displayNamed = !programEnv("DISPLAY").empty() || !programEnv("WAYLAND_DISPLAY").empty();
  if (!forced && !displayNamed && programEnv("SDL_VIDEODRIVER").empty()) return false;
  return module() && module()->available(forced);
}

void windowPostWakeUp() {
  if (const WindowModule* m = loaded) m->postWakeUp();
}

bool windowSnapshot(std::vector<uint32_t>& pixels, int& width, int& height) {
  return module() && module()->snapshot(pixels, width, height);
}

void windowCellSize(int& width, int& height) {
  if (module()) module()->cellSize(width, height);
}

std::string windowFontFile() { return module() ? module()->fontFile() : std::string(); }

int windowFramesShown() { return loaded ? loaded.load()->framesShown() : 0; }

bool windowIsOpen() { return loaded && loaded.load()->isOpen(); }

uint64_t windowNativeId() { return loaded ? loaded.load()->nativeId() : 0; }
