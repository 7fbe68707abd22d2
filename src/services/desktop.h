// The desktop as the script's commands and waits see it: the backend in
// use (the X display whenever one opens, whatever the console; else the
// desktop that holds only the console), the console's own window on it,
// and the foreground window, its title and origin, and the pointer.
// Owns the choice of backend and the console-only desktop; must not write
// or speak (only the speech log hears of the titles read).
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop/desktop_backend.h"

// Chosen at the first need: OUVINO_DESKTOP=none keeps to the console alone
// (tests); otherwise the X display when it opens.
const DesktopBackend& desktop();
// Replaces the backend (tests); null chooses again at the next need.
void desktopSetBackend(const DesktopBackend* backend);

// The desktop without a display: one window, the console.  Keys typed
// while the console is the foreground reach its key buffer as typed keys;
// the pointer stays at (0, 0) and clicks reach nothing.
extern const DesktopBackend consoleOnlyDesktop;

// The console's window on the desktop in use: the console window's X id,
// or the terminal's (WINDOWID) when the console is a terminal; 0 when the
// console has none there.  The console-only desktop numbers its one window
// with the process id.
uint64_t consoleWindowId();
// Whether the console is the foreground window, as the wait after a
// started program asks it.
bool consoleHasForeground();

// The foreground window's title (Windows-1252, empty when there is none),
// its left and top edges with the width of its side frame (all 0 when
// there is none), and the pointer's screen position.
std::string foregroundWindowTitle();
void foregroundWindowOrigin(int& left, int& top, int& frameWidth);
void pointerPosition(int& x, int& y);
