// What the X desktop's two files share: the display connection and the
// keyboard half's operations.  Only desktop_x11*.cpp include this.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

// The connection the desktop opened; null when none is open or it was lost.
Display* x11DesktopDisplay();

// ---- desktop_x11_keys.cpp: the keyboard through XTest ----
int x11KeyScan(uint8_t ch);
int x11DeadKeyScan(uint8_t accent);
void x11Key(int virtualKey, bool up);
bool x11TypeCharacter(uint8_t ch);
void x11Settle();
// The keysym a Windows-1252 character is typed with (0 for none).
KeySym x11KeysymOf(uint8_t ch);

// ---- desktop_x11_clipboard.cpp: the CLIPBOARD selection ----
// The clipboard's text (false when the owner did not answer); "" when no
// program holds it.
bool x11ClipboardGet(std::string& ansiText);
// Takes the clipboard with this text; false when X did not give it.
bool x11ClipboardSet(const std::string& ansiText);
// Answers the programs asking for the text we hold.
void x11ClipboardServe();
