// The input macro module: characters, key names and combinations turned
// into synthetic key events on the desktop in use, and the pointer's moves
// and clicks.  After every key event the console's own waiting messages are
// handled, so keys aimed at the console land before the next one is sent.
// Owns only the Num Lock record; must not write or speak.
#pragma once

#include <cstdint>
#include <string>

void keyStroke(int virtualKey, int count, bool release);
void keyRelease(int virtualKey);
// code: VkKeyScanA's layout (modifier bits in the high byte).  The
// modifiers are pressed in the order Shift, Ctrl, Alt, AltGr and released
// in the same order.
void pressCombo(int code, int count, bool release);
void pressKey(int virtualKey, bool ctrl, bool shift, bool alt, unsigned pauseMs);
// ACIONA's one-character form: the character's key alone, without the
// modifiers the layout would add.
void pressCharKey(uint8_t ch);
void typeChar(uint8_t ch, unsigned pauseMs);
// Stops before the next character once the user has pressed Escape (that
// key is taken); false then.
bool typeText(const std::string& text, unsigned pauseMs);

void moveMouse(int x, int y);
void clickAt(int x, int y);
void doubleClickAt(int x, int y);

// Num Lock (virtual key 144) is a toggle in the program's own keyboard
// state, flipped without a key event.
bool numLockState();

// The dead key and base letter an accented Windows-1252 character is typed
// with; false for the characters typed as themselves.
bool accentOf(uint8_t ch, uint8_t& deadKey, uint8_t& base);
