// Fuzz target body for the arguments of the commands that drive the menu
// and other windows: each line of the input is one MENU, CLICA or ACIONA
// argument (its first byte chooses which), run against a desktop of the
// target's own whose foreground window sits where the input's second line
// puts it.  No key is awaited: MENU EXECUTA finds F1 waiting.  Every point
// the pointer is sent to must be a screen coordinate, every key name a
// virtual key.
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "fuzz_targets.h"
#include "interpreter/command_handlers.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "base/codepage.h"
#include "commands/automation_commands.h"
#include "commands/console_menu.h"
#include "services/desktop.h"
#include "speech/speech.h"

namespace {

void require(bool promise) {
  if (!promise) std::abort();
}

int frameLeft = 0, frameTop = 0, frameWidth = 0;

void pointerTo(int x, int y) { require(x >= -32767 && x <= 32767 && y >= -32767 && y <= 32767); }
int noScan(uint8_t) { return -1; }
void noKey(int, bool) {}
bool noCharacter(uint8_t) { return true; }
void nothing() {}
bool noPosition(int&, int&) { return false; }
void noWindows(std::vector<DesktopWindow>&) {}
bool noAction(uint64_t, WindowAction) { return true; }
WindowState noState(uint64_t) { return WindowState{}; }
uint64_t oneWindow() { return 1; }
std::string noTitle(uint64_t) { return ""; }
bool frameOf(uint64_t, int& left, int& top, int& width) {
  left = frameLeft, top = frameTop, width = frameWidth;
  return true;
}
std::string noFocus() { return ""; }

const DesktopBackend kFuzzDesktop = {"fuzz",     noScan,     noScan,    noKey,    noCharacter, nothing,
                                     pointerTo, noKey,      noPosition, noWindows, noAction,   noState,
                                     oneWindow, noTitle,    frameOf,    noFocus,  nullptr,     nullptr,
                                     nullptr};

int32_t numberAt(const std::string& text, size_t at) {
  uint32_t n = 0;
  for (size_t i = at; i < at + 4 && i < text.size(); ++i) n = n << 8 | uint8_t(text[i]);
  return int32_t(n);
}

// No sound and no pauses, whatever ran before in the same process.
void prepare() {
  static bool ready = false;
  setSpeechTiming(false);
  if (ready) return;
  setenv("OUVINO_CONSOLE", "headless", 1);
  setenv("OUVINO_AUDIO", "none", 1);
  resetInterpreter();
  ready = true;
}

}  // namespace

void fuzzAutomationArguments(const uint8_t* data, size_t size) {
  prepare();
  desktopSetBackend(&kFuzzDesktop);
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') lines.emplace_back();
    else lines.back() += char(data[i]);
  }
  frameLeft = numberAt(lines[0], 0), frameTop = numberAt(lines[0], 4), frameWidth = numberAt(lines[0], 8);
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    std::string args = line.empty() ? "" : line.substr(1);
    switch (line.empty() ? 0 : uint8_t(line[0]) % 3) {
      case 0:
        clearKeyBuffer();
        pushSpecialKey(59);
        cmdMenu(args);
        break;
      case 1: cmdClica(args); break;
      default: {
        NamedKey key;
        if (parseKeyName(upperAnsi(args), key)) require(key.virtualKey >= 0 && key.virtualKey <= 255);
      }
    }
  }
  clearKeyBuffer();
  cmdMenu("termina");
  desktopSetBackend(nullptr);  // the next user chooses again
}
