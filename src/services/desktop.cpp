// The choice of desktop, the console-only desktop, and the foreground
// queries of the waits and commands.  Owns the backend choice and the
// console-only desktop's modifier record; reaches the key buffer only
// through the console's keyboard handlers, as the window does.
#include "services/desktop.h"

#include <unistd.h>

#include <cstdlib>

#include "console/backend.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/window/console_window.h"
#include "base/program.h"
#include "speech/speech.h"

namespace {

const DesktopBackend* active = nullptr;

// ---- the console-only desktop's keyboard: a US layout without dead keys ----

struct LayoutKey {
  char ch;
  int code;  // VkKeyScanA's answer
};

constexpr LayoutKey kPunctuation[] = {
    {' ', 32},           {';', 0xBA},          {':', 0xBA | kScanShift}, {'=', 0xBB},
    {'+', 0xBB | kScanShift}, {',', 0xBC},     {'<', 0xBC | kScanShift}, {'-', 0xBD},
    {'_', 0xBD | kScanShift}, {'.', 0xBE},     {'>', 0xBE | kScanShift}, {'/', 0xBF},
    {'?', 0xBF | kScanShift}, {'`', 0xC0},     {'~', 0xC0 | kScanShift}, {'[', 0xDB},
    {'{', 0xDB | kScanShift}, {'\\', 0xDC},    {'|', 0xDC | kScanShift}, {']', 0xDD},
    {'}', 0xDD | kScanShift}, {'\'', 0xDE},    {'"', 0xDE | kScanShift}};
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

int usKeyScan(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 'A';
  if (ch >= 'A' && ch <= 'Z') return ch | kScanShift;
  if (ch >= '0' && ch <= '9') return ch;
  for (int d = 0; d < 10; d++)
    if (kShiftedDigits[d] == ch) return ('0' + d) | kScanShift;
  for (const LayoutKey& k : kPunctuation)
    if (static_cast<uint8_t>(k.ch) == ch) return k.code;
  return -1;
}

// The character a key types, as the translation of a key-down gives it.
int usCharOfKey(int virtualKey, bool shift) {
  int wanted = virtualKey | (shift ? kScanShift : 0);
  for (int ch = 32; ch < 127; ch++)
    if (usKeyScan(static_cast<uint8_t>(ch)) == wanted) return ch;
  return -1;
}

KeyEventModifiers held;

void noteModifier(int virtualKey, bool down) {
  if (virtualKey == vk::Shift) held.shift = down;
  if (virtualKey == vk::Control) held.ctrl = down;
  if (virtualKey == vk::Menu) held.alt = down;
}

void consoleKeyDown(int virtualKey) {
  keyboardKeyDown(virtualKey, held, keyboardIsSystemKey(virtualKey, held), false);
  int c = keyboardCharOfKey(virtualKey, held);
  if (c < 0 && !held.ctrl && !held.alt) c = usCharOfKey(virtualKey, held.shift);
  if (c >= 0) keyboardChar(static_cast<uint8_t>(c), held);
}

// Keys go to the foreground window; here that can only be the console.
void consoleKey(int virtualKey, bool up) {
  noteModifier(virtualKey, !up);
  if (!consoleIsForeground()) return;
  if (up) keyboardKeyUp(virtualKey, held);
  else consoleKeyDown(virtualKey);
}

bool consoleTypeCharacter(uint8_t ch) {
  if (consoleIsForeground()) keyboardChar(ch, held);
  return true;
}

int noDeadKey(uint8_t) { return -1; }
void nothing() {}
void noPointerMove(int, int) {}
void noButton(int, bool) {}

bool pointerAtOrigin(int& x, int& y) {
  x = y = 0;
  return true;
}

uint64_t consoleOnlyId() { return static_cast<uint64_t>(getpid()); }

void listConsole(std::vector<DesktopWindow>& windows) {
  DesktopWindow console;
  console.id = consoleOnlyId();
  console.title = consoleTitle();
  console.visible = true;
  windows.assign(1, console);
}

// Closing the console is the user closing it: the program ends.
bool actOnConsole(uint64_t window, WindowAction action) {
  if (window != consoleOnlyId()) return false;
  if (action == WindowAction::Close) terminateConsole();
  if (action == WindowAction::Minimize) hideConsoleWindow();
  else restoreConsoleWindow();
  if (action == WindowAction::Maximize) bringConsoleToTop();
  return true;
}

WindowState consoleState(uint64_t window) {
  return window == consoleOnlyId() ? WindowState::Normal : WindowState::Gone;
}

uint64_t consoleForeground() { return consoleIsForeground() ? consoleOnlyId() : 0; }

std::string consoleOnlyTitle(uint64_t window) { return window == consoleOnlyId() ? consoleTitle() : ""; }

bool consoleFrame(uint64_t window, int& left, int& top, int& frameWidth) {
  left = top = frameWidth = 0;
  return window == consoleOnlyId();
}

std::string consoleFocusTitle() { return consoleTitle(); }

const DesktopBackend* chooseDesktop() {
  if (programEnv("OUVINO_DESKTOP") == "none") return &consoleOnlyDesktop;
  const DesktopBackend* x = x11Desktop();
  return x ? x : &consoleOnlyDesktop;
}

}  // namespace

const DesktopBackend consoleOnlyDesktop = {
    "console",       usKeyScan,       noDeadKey,        consoleKey,   consoleTypeCharacter,
    nothing,         noPointerMove,   noButton,         pointerAtOrigin, listConsole,
    actOnConsole,    consoleState,    consoleForeground, consoleOnlyTitle, consoleFrame,
    consoleFocusTitle, nullptr,         nullptr,          nullptr};

const DesktopBackend& desktop() {
  if (!active) active = chooseDesktop();
  return *active;
}

void desktopSetBackend(const DesktopBackend* backend) { active = backend; }

namespace {

bool desktopHasClipboard() { return desktop().clipboardGet != nullptr; }

bool desktopClipboardGet(std::string& ansiText) { return desktop().clipboardGet(ansiText); }

// The text we hold is asked for by other programs at any time: it is
// answered at every pump from then on.
void desktopClipboardSet(const std::string& ansiText) {
  const DesktopBackend& d = desktop();
  if (d.clipboardSet(ansiText) && d.serveClipboard) consoleAddPump(d.serveClipboard);
}

// The consoles without a window share the desktop's clipboard whenever the
// display is open, so the desktop commands and the line editor meet the
// other programs there.  Installed as the program starts.
[[maybe_unused]] const bool clipboardInstalled = [] {
  consoleSetSharedClipboard({desktopHasClipboard, desktopClipboardGet, desktopClipboardSet});
  return true;
}();

}  // namespace

// A terminal emulator names its window in WINDOWID.
uint64_t consoleWindowId() {
  if (&desktop() == &consoleOnlyDesktop) return consoleOnlyId();
  if (&consoleBackend() == windowConsoleIfLoaded()) return windowNativeId();
  if (&consoleBackend() != &terminalConsoleBackend) return 0;
  return strtoull(programEnv("WINDOWID").c_str(), nullptr, 10);
}

// A console with no window on the display answers for itself.
bool consoleHasForeground() {
  uint64_t own = consoleWindowId();
  if (own == 0 || &desktop() == &consoleOnlyDesktop) return consoleIsForeground();
  return desktop().foreground() == own;
}

std::string foregroundWindowTitle() {
  const DesktopBackend& d = desktop();
  uint64_t window = d.foreground();
  std::string title = window ? d.title(window) : "";
  speechLog("foreground", title);
  return title;
}

void foregroundWindowOrigin(int& left, int& top, int& frameWidth) {
  left = top = frameWidth = 0;
  const DesktopBackend& d = desktop();
  uint64_t window = d.foreground();
  if (window && !d.frame(window, left, top, frameWidth)) left = top = frameWidth = 0;
}

void pointerPosition(int& x, int& y) {
  if (!desktop().pointerPosition(x, y)) x = y = 0;
}
