// Synthetic keys and clicks over the desktop backend.  The layout is asked
// as Windows programs ask it (VkKeyScanA); accented characters go dead key
// then base letter where the layout has that dead key, and a character the
// layout cannot type at all goes through the backend's spare key instead
// of the blank (or the "key" 255 under every modifier) a bare VkKeyScanA
// answer would give.  Owns the Num Lock record.
#include "services/input_macros.h"

#include <cstring>

#include "console/console.h"
#include "console/keys.h"
#include "services/desktop.h"

namespace {

constexpr int kShiftKey = 16, kCtrlKey = 17, kAltKey = 18, kNumLock = 144;
constexpr uint8_t kEscapeKey = 27;

bool numLockOn = false;

struct AccentRow {
  uint8_t deadKey;
  const char* accented;  // Windows-1252
  const char* bases;     // the same letters without the accent
};

const AccentRow kAccents[] = {
    {'`', "\xC0\xC8\xCC\xD2\xD9\xE0\xE8\xEC\xF2\xF9", "AEIOUaeiou"},
    {0xB4, "\xC1\xC9\xCD\xD3\xDA\xDD\xE1\xE9\xED\xF3\xFA\xFD", "AEIOUYaeiouy"},
    {'^', "\xC2\xCA\xCE\xD4\xDB\xE2\xEA\xEE\xF4\xFB", "AEIOUaeiou"},
    {'~', "\xC3\xD1\xD5\xE3\xF1\xF5", "ANOano"},
    {0xA8, "\xC4\xCB\xCF\xD6\xDC\xE4\xEB\xEF\xF6\xFC\xFF", "AEIOUaeiouy"},
};

// The waiting key messages of the console are handled at once.
void postKeyEvent(int virtualKey, bool up) {
  desktop().key(virtualKey, up);
  pumpConsoleMessages();
}

void pressModifiers(int code, bool up) {
  if (code & kScanShift) postKeyEvent(kShiftKey, up);
  if (code & kScanCtrl) postKeyEvent(kCtrlKey, up);
  if (code & kScanAlt) postKeyEvent(kAltKey, up);
  if (code & kScanAltGr) postKeyEvent(kVirtualAltGr, up);
}

// The layout's way to a character, else its spare key.
void typeCode(uint8_t ch, int code) {
  if (code >= 0) pressCombo(code, 1, true);
  else desktop().typeCharacter(ch);
}

void typeAccented(uint8_t ch) {
  const DesktopBackend& d = desktop();
  uint8_t dead, base;
  int deadCode = accentOf(ch, dead, base) ? d.deadKeyScan(dead) : -1;
  int baseCode = deadCode >= 0 ? d.keyScan(base) : -1;
  if (baseCode < 0) return typeCode(ch, d.keyScan(ch));
  pressCombo(deadCode, 1, true);
  pressCombo(baseCode, 1, true);
}

void pause(unsigned milliseconds) {
  if (milliseconds) delayMs(milliseconds);
}

}  // namespace

bool accentOf(uint8_t ch, uint8_t& deadKey, uint8_t& base) {
  for (const AccentRow& row : kAccents)
    if (const char* at = ch ? strchr(row.accented, ch) : nullptr) {
      deadKey = row.deadKey;
      base = static_cast<uint8_t>(row.bases[at - row.accented]);
      return true;
    }
  return false;
}

bool numLockState() { return numLockOn; }

void keyStroke(int virtualKey, int count, bool release) {
  if (virtualKey == kNumLock) {
    numLockOn = !numLockOn;
    return;
  }
  for (int i = 0; i < count; i++) {
    postKeyEvent(virtualKey, false);
    if (release) postKeyEvent(virtualKey, true);
  }
}

void keyRelease(int virtualKey) { postKeyEvent(virtualKey, true); }

void pressCombo(int code, int count, bool release) {
  pressModifiers(code, false);
  keyStroke(code & 0xFF, count, release);
  pressModifiers(code, true);
}

void pressKey(int virtualKey, bool ctrl, bool shift, bool alt, unsigned pauseMs) {
  pressCombo(virtualKey + (ctrl ? kScanCtrl : 0) + (shift ? kScanShift : 0) + (alt ? kScanAlt : 0), 1, true);
  pause(pauseMs);
  desktop().settle();
}

void pressCharKey(uint8_t ch) {
  int code = ch >= 32 && ch < 128 ? desktop().keyScan(ch) : -1;
  if (code < 0) return typeChar(ch, 1);
  keyStroke(code & 0xFF, 1, false);
  pause(1);
  keyRelease(code & 0xFF);
  pause(1);
}

void typeChar(uint8_t ch, unsigned pauseMs) {
  if (ch < 32) pressKey(ch + 64, true, false, false, pauseMs);
  else if (ch < 128) typeCode(ch, desktop().keyScan(ch));
  else typeAccented(ch);
  pause(pauseMs);
  desktop().settle();
}

bool typeText(const std::string& text, unsigned pauseMs) {
  for (char ch : text) {
    if (takeWaitingKey(kEscapeKey)) return false;
    typeChar(static_cast<uint8_t>(ch), pauseMs);
  }
  return true;
}

void moveMouse(int x, int y) { desktop().movePointer(x, y); }

void clickAt(int x, int y) {
  const DesktopBackend& d = desktop();
  d.movePointer(x, y);
  d.button(0, false);
  d.button(0, true);
}

void doubleClickAt(int x, int y) {
  const DesktopBackend& d = desktop();
  d.movePointer(x, y);
  for (int i = 0; i < 2; i++) {
    d.button(0, false);
    d.button(0, true);
  }
}
