// The console window (SDL2): the backend that shows the grid in a window
// of its own and takes keys, the mouse and Braille chords from it.  No
// toolkit type appears here; the window's own files keep SDL to themselves.
// They are the module libouvino_window.so, loaded when a display is first
// looked for, so that SDL, its font library and fontconfig load only then;
// without the module no window can be shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ConsoleBackend;
// The window's backend, loading the module; null when it is missing.
const ConsoleBackend* windowConsole();
// The same once the module is loaded, else null: for comparing with the
// backend in use without loading anything.
const ConsoleBackend* windowConsoleIfLoaded();

// Whether the window can be shown.  Unforced, only a real display counts
// (SDL would otherwise settle silently on its offscreen driver); forced,
// any video driver SDL starts, the dummy one included.
bool windowConsoleAvailable(bool forced);
// Wakes a wait of the window's event loop; safe from any thread, and a
// no-op while the window's events do not run.
void windowPostWakeUp();

// What the window shows now, 0x00RRGGBB row by row (tests, benchmark).
bool windowSnapshot(std::vector<uint32_t>& pixels, int& width, int& height);
void windowCellSize(int& width, int& height);
std::string windowFontFile();  // the file the console face was found in
int windowFramesShown();  // since the window opened
bool windowIsOpen();
// The window's id on the X display (0 while there is none, or on another
// video driver): the console's own window among the desktop's.
uint64_t windowNativeId();

// What the module gives through its entry: the above.
struct WindowModule {
  const ConsoleBackend* console;
  bool (*available)(bool forced);
  void (*postWakeUp)();
  bool (*snapshot)(std::vector<uint32_t>& pixels, int& width, int& height);
  void (*cellSize)(int& width, int& height);
  std::string (*fontFile)();
  int (*framesShown)();
  bool (*isOpen)();
  uint64_t (*nativeId)();
};
