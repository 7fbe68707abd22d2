// The X keyboard as Windows programs see one: virtual keys on the current
// keymap's keycodes (letters and digits where the layout puts them, the
// punctuation keys by their place, named keys by their keysyms), VkKeyScanA
// answered from the keymap's first four levels (plain, Shift, AltGr,
// AltGr+Shift), and key events sent through XTest.  A character or key the
// keymap lacks is typed on a spare keycode mapped to its keysym for the
// moment and given back once the receiver has had time to read the new
// mapping.  Owns the keymap snapshot and the spare keycodes in use.
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/codepage.h"
#include "platform/desktop/desktop_backend.h"
#include "platform/desktop/desktop_x11_internal.h"

namespace {

constexpr int kLevels = 4;                 // plain, Shift, AltGr, AltGr+Shift
constexpr int kCoreIndex[kLevels] = {0, 1, 4, 5};  // where the core mapping keeps them
constexpr uint64_t kSnapshotLifeMs = 500;
constexpr uint64_t kSpareHoldMs = 60;      // time for the receiver to fetch the mapping

struct Keymap {
  int minCode = 8, maxCode = 255;
  std::vector<std::array<KeySym, kLevels>> syms;  // by keycode - minCode
  std::array<int, 256> codeOfKey{};               // virtual key -> keycode (0: none)
  std::array<int, 256> keyOfCode{};               // keycode -> virtual key (0: none)
  uint64_t takenMs = 0;
  bool valid = false;
};

Keymap km;
std::vector<int> sparesInUse;
uint64_t lastSpareMs = 0;

struct NamedSym {
  int virtualKey;
  KeySym sym;
};

// Windows virtual keys by the keysym of their key.
const NamedSym kNamedKeys[] = {
    {8, XK_BackSpace},  {9, XK_Tab},         {13, XK_Return},     {16, XK_Shift_L},    {17, XK_Control_L},
    {18, XK_Alt_L},     {19, XK_Pause},      {20, XK_Caps_Lock},  {27, XK_Escape},     {32, XK_space},
    {33, XK_Prior},     {34, XK_Next},       {35, XK_End},        {36, XK_Home},       {37, XK_Left},
    {38, XK_Up},        {39, XK_Right},      {40, XK_Down},       {44, XK_Print},      {45, XK_Insert},
    {46, XK_Delete},    {91, XK_Super_L},    {92, XK_Super_R},    {93, XK_Menu},       {106, XK_KP_Multiply},
    {107, XK_KP_Add},   {109, XK_KP_Subtract}, {110, XK_KP_Decimal}, {111, XK_KP_Divide}, {144, XK_Num_Lock},
    {145, XK_Scroll_Lock}, {160, XK_Shift_L}, {161, XK_Shift_R},   {162, XK_Control_L}, {163, XK_Control_R},
    {164, XK_Alt_L}};

// The punctuation keys by their place, as Windows names them on a US
// keyboard (and the two extra keys of the Brazilian ABNT2).
const struct {
  const char* name;
  int virtualKey;
} kPlacedKeys[] = {{"AC10", 0xBA}, {"AE12", 0xBB}, {"AB08", 0xBC}, {"AE11", 0xBD}, {"AB09", 0xBE},
                   {"AB10", 0xBF}, {"TLDE", 0xC0}, {"AD11", 0xDB}, {"BKSL", 0xDC}, {"AD12", 0xDD},
                   {"AC11", 0xDE}, {"LSGT", 0xE2}, {"AB11", 0xC1}, {"KPPT", 0xC2}};

// Virtual keys Windows leaves to the keyboard's makers: the keys no other
// rule names get these.
constexpr int kFreeKeys[] = {0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F, 0x97, 0x98, 0x99, 0x9A, 0x9B,
                             0x9C, 0x9D, 0x9E, 0x9F, 0xD8, 0xD9, 0xDA, 0xE3, 0xE4, 0xE6, 0xE9, 0xEA, 0xEB,
                             0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5};

KeySym symAt(int code, int level) {
  if (code < km.minCode || code > km.maxCode) return NoSymbol;
  return km.syms[code - km.minCode][level];
}

// The lowest level of the first keycode that carries sym; false when none.
bool findSym(KeySym sym, int& code, int& level) {
  for (level = 0; level < kLevels; level++)
    for (code = km.minCode; code <= km.maxCode; code++)
      if (symAt(code, level) == sym) return true;
  return false;
}

void bind(int virtualKey, int code) {
  if (code <= 0 || km.codeOfKey[virtualKey]) return;
  km.codeOfKey[virtualKey] = code;
  if (!km.keyOfCode[code]) km.keyOfCode[code] = virtualKey;
}

void bindSym(int virtualKey, KeySym sym) {
  int code, level;
  if (findSym(sym, code, level)) bind(virtualKey, code);
}

void bindNamedKeys() {
  for (const NamedSym& k : kNamedKeys) bindSym(k.virtualKey, k.sym);
  for (int f = 0; f < 24; f++) bindSym(112 + f, XK_F1 + f);
  for (int d = 0; d < 10; d++) bindSym(96 + d, XK_KP_0 + d);
  if (int code, level; findSym(XK_ISO_Level3_Shift, code, level) || findSym(XK_Mode_switch, code, level))
    bind(kVirtualAltGr, code);
}

void bindLettersAndDigits() {
  for (int c = 0; c < 26; c++) bindSym('A' + c, XK_a + c);
  for (int d = 0; d < 10; d++) bindSym('0' + d, XK_0 + d);
}

void bindPlacedKeys(Display* display) {
  XkbDescPtr xkb = XkbGetKeyboard(display, XkbNamesMask, XkbUseCoreKbd);
  if (!xkb) return;
  if (xkb->names && xkb->names->keys)
    for (int code = xkb->min_key_code; code <= xkb->max_key_code; code++)
      for (const auto& placed : kPlacedKeys)
        if (!strncmp(xkb->names->keys[code].name, placed.name, XkbKeyNameLength)) bind(placed.virtualKey, code);
  XkbFreeKeyboard(xkb, 0, True);
}

void bindTheRest() {
  size_t next = 0;
  for (int code = km.minCode; code <= km.maxCode && next < std::size(kFreeKeys); code++)
    if (!km.keyOfCode[code] && symAt(code, 0) != NoSymbol) bind(kFreeKeys[next++], code);
}

bool readKeymap(Display* display) {
  XDisplayKeycodes(display, &km.minCode, &km.maxCode);
  int perCode = 0, count = km.maxCode - km.minCode + 1;
  KeySym* all = XGetKeyboardMapping(display, static_cast<KeyCode>(km.minCode), count, &perCode);
  if (!all) return false;
  km.syms.assign(count, {NoSymbol, NoSymbol, NoSymbol, NoSymbol});
  for (int i = 0; i < count; i++)
    for (int level = 0; level < kLevels; level++)
      if (kCoreIndex[level] < perCode) km.syms[i][level] = all[i * perCode + kCoreIndex[level]];
  XFree(all);
  return true;
}

// The keymap as the server has it now (a layout may change under us).
bool keymap() {
  Display* display = x11DesktopDisplay();
  if (!display) return false;
  if (km.valid && clockMonotonicMs() - km.takenMs < kSnapshotLifeMs) return true;
  km.codeOfKey.fill(0);
  km.keyOfCode.fill(0);
  km.valid = readKeymap(display);
  km.takenMs = clockMonotonicMs();
  if (!km.valid) return false;
  bindNamedKeys();
  bindLettersAndDigits();
  bindPlacedKeys(display);
  bindTheRest();
  return true;
}

int scanOfSym(KeySym sym) {
  int code, level;
  if (!keymap() || sym == NoSymbol || !findSym(sym, code, level)) return -1;
  int virtualKey = km.keyOfCode[code];
  if (!virtualKey || (level >= 2 && !km.codeOfKey[kVirtualAltGr])) return -1;
  return virtualKey | (level & 1 ? kScanShift : 0) | (level >= 2 ? kScanAltGr : 0);
}

// A keycode the keymap leaves empty, the highest first (the low ones are
// the keyboard's real keys).
int spareKeycode() {
  for (int code = km.maxCode; code >= km.minCode; code--) {
    bool empty = true;
    for (int level = 0; level < kLevels; level++) empty = empty && symAt(code, level) == NoSymbol;
    bool inUse = std::find(sparesInUse.begin(), sparesInUse.end(), code) != sparesInUse.end();
    if (empty && !inUse) return code;
  }
  return 0;
}

void mapKeycode(Display* display, int code, KeySym sym) {
  KeySym both[2] = {sym, sym};  // the same with Shift, so no case is made of it
  XChangeKeyboardMapping(display, code, 2, both, 1);
  XSync(display, False);
}

void sendKey(Display* display, int code, bool up) {
  XTestFakeKeyEvent(display, static_cast<unsigned>(code), up ? False : True, CurrentTime);
  XSync(display, False);
}

// A spare keycode carries sym for one press and release.
bool typeOnSpare(KeySym sym) {
  Display* display = x11DesktopDisplay();
  int code = keymap() ? spareKeycode() : 0;
  if (!code || sym == NoSymbol) return false;
  mapKeycode(display, code, sym);
  sparesInUse.push_back(code);
  sendKey(display, code, false);
  sendKey(display, code, true);
  lastSpareMs = clockMonotonicMs();
  return true;
}

KeySym keysymOfKey(int virtualKey) {
  for (const NamedSym& k : kNamedKeys)
    if (k.virtualKey == virtualKey) return k.sym;
  if (virtualKey >= 112 && virtualKey < 136) return XK_F1 + (virtualKey - 112);
  if (virtualKey >= 'A' && virtualKey <= 'Z') return XK_a + (virtualKey - 'A');
  if (virtualKey >= '0' && virtualKey <= '9') return XK_0 + (virtualKey - '0');
  return NoSymbol;
}

unsigned codepointOf(uint8_t ch) {
  std::string utf8 = ansiToUtf8(std::string(1, static_cast<char>(ch)));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() == 1) return b[0];
  if (utf8.size() == 2) return ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu);
  if (utf8.size() == 3) return ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
  return 0;
}

}  // namespace

// Latin-1 characters are their own keysyms; the rest of Windows-1252 has
// the Unicode keysyms (the euro its old one).
KeySym x11KeysymOf(uint8_t ch) {
  unsigned code = codepointOf(ch);
  if ((code >= 0x20 && code < 0x7F) || (code >= 0xA0 && code <= 0xFF)) return code;
  if (code == 0x20AC) return XK_EuroSign;
  return code > 0xFF ? 0x01000000 | code : NoSymbol;
}

int x11KeyScan(uint8_t ch) { return scanOfSym(x11KeysymOf(ch)); }

int x11DeadKeyScan(uint8_t accent) {
  switch (accent) {
    case '`': return scanOfSym(XK_dead_grave);
    case 0xB4: return scanOfSym(XK_dead_acute);
    case '^': return scanOfSym(XK_dead_circumflex);
    case '~': return scanOfSym(XK_dead_tilde);
    case 0xA8: return scanOfSym(XK_dead_diaeresis);
    default: return -1;
  }
}

// A key the keymap has no keycode for (F13 on a small keymap) goes on a
// spare keycode, pressed and released at once.
void x11Key(int virtualKey, bool up) {
  Display* display = x11DesktopDisplay();
  if (!keymap() || virtualKey <= 0 || virtualKey > 255) return;
  if (int code = km.codeOfKey[virtualKey]) return sendKey(display, code, up);
  if (!up) typeOnSpare(keysymOfKey(virtualKey));
}

bool x11TypeCharacter(uint8_t ch) { return typeOnSpare(x11KeysymOf(ch)); }

// The receiver reads the changed mapping when it handles the key; the
// keycodes go back empty only after it has had the time to.
void x11Settle() {
  Display* display = x11DesktopDisplay();
  if (sparesInUse.empty() || !display) return;
  uint64_t held = clockMonotonicMs() - lastSpareMs;
  if (held < kSpareHoldMs) std::this_thread::sleep_for(std::chrono::milliseconds(kSpareHoldMs - held));
  for (int code : sparesInUse) mapKeycode(display, code, NoSymbol);
  sparesInUse.clear();
  km.valid = false;
}
