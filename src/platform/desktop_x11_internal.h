// What the X desktop's two files share: the display connection and the
// keyboard half's operations.  Only desktop_x11*.cpp include this.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// The connection the desktop opened; null when none is open.
Display* x11DesktopDisplay();

// ---- desktop_x11_keys.cpp: the keyboard through XTest ----
int x11KeyScan(uint8_t ch);
int x11DeadKeyScan(uint8_t accent);
void x11Key(int virtualKey, bool up);
bool x11TypeCharacter(uint8_t ch);
void x11Settle();
// The keysym a Windows-1252 character is typed with (0 for none).
KeySym x11KeysymOf(uint8_t ch);
