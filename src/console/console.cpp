// The console's life: choosing the backend, opening it, the title, the
// window's place on the screen, the clipboard, the pumps and pauses, the
// clock, and the two ends of the program (the normal end hook and
// terminateConsole).  Owns the backend choice, the title, the clipboard of
// the consoles without a window and the end state; the grid itself lives in
// grid.cpp.  Must not speak.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <vector>

#include "console/backend.h"
#include "console/braille_view.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/key_buffer.h"
#include "console/tone.h"
#include "console/video_settings.h"
#include "platform/audio/audio.h"
#include "console/window/console_window.h"
#include "base/speech_log.h"  // where early sounds are told
#include "base/clock.h"
#include "base/codepage.h"
#include "platform/process/process.h"
#include "base/program.h"
#include "console/terminal/terminal_input.h"
#include "audio/wave_output.h"

namespace {

const ConsoleBackend* activeBackend = nullptr;
bool consoleOpened = false;
bool programEnded = false;
std::atomic<bool> wakeUpPending{false};  // set from other threads too (the audio's block-done)
std::string windowTitle;
std::string ownClipboard;  // the terminal and headless consoles' clipboard without a display
SharedClipboard sharedClipboard{};

bool useShared() { return sharedClipboard.present && sharedClipboard.present(); }

// Block-done notices waiting for the main thread.
std::mutex blockDoneLock;
std::vector<int> blockDonePosted;
void (*blockDoneRoute)(int) = nullptr;

// Other facilities' pumps, run by pumpAllMessages.
// Pumps of the modules beside the console: the braille display's keys from
// the start, the clipboard we hold once we take it.
std::vector<void (*)()> extraPumps = {brailleViewPump};

// Longest single sleep of waitMessage, so loops around it stay lively.
constexpr unsigned kWaitSliceMs = 50;

// A choice the environment did not make (or could not have) is told in the
// speech log when that console opens; one it made and got is not.
const ConsoleBackend* untoldChoice = nullptr;

const ConsoleBackend* chosenBackend(const ConsoleBackend* backend) {
  untoldChoice = backend;
  return backend;
}

void tellChoice(const ConsoleBackend& opened) {
  if (&opened == untoldChoice) speechLog("console", opened.name);
  untoldChoice = nullptr;
}

// The window when a display works, else the terminal; OUVINO_CONSOLE forces one.
const ConsoleBackend* backendFromEnvironment() {
  std::string choice = programEnv("OUVINO_CONSOLE");
  if (choice == "headless") return &headlessConsoleBackend;
  if (choice == "terminal") return &terminalConsoleBackend;
  if (choice == "window" && windowConsoleAvailable(true)) return windowConsole();
  if (choice == "window")
    fprintf(stderr, "OUVINO_CONSOLE=window: no display can show the window; using the terminal\n");
  else if (!choice.empty())
    fprintf(stderr, "OUVINO_CONSOLE=%s is unknown; choosing the console\n", choice.c_str());
  if (choice.empty() && windowConsoleAvailable(false)) return chosenBackend(windowConsole());
  return chosenBackend(&terminalConsoleBackend);
}

// Every cell starts in the first colours of the settings, as the window's
// grid is made when it first opens; nothing is shown of this.
void fillGridWithTextAttr() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  static const ConsoleBackend quiet = [] {
    ConsoleBackend nothing{};
    nothing.name = "quiet";
    return nothing;
  }();
  const ConsoleBackend* shown = activeBackend;
  int column = whereX(), row = whereY();
  activeBackend = &quiet;
  clearScreen();
  gotoXY(column, row);
  activeBackend = shown;
}

// The program's own file name, as the window would show it before any title is set.
std::string initialTitle() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || length == static_cast<ssize_t>(sizeof path)) return "";
  return utf8ToAnsi(std::string(path, length)).substr(0, kGridCols);
}

void backendWait(unsigned milliseconds) {
  const ConsoleBackend& b = consoleBackend();
  if (b.wait) b.wait(milliseconds);
  else clockSleepMs(milliseconds);
}

}  // namespace

const ConsoleBackend& consoleBackend() {
  if (!activeBackend) activeBackend = backendFromEnvironment();
  return *activeBackend;
}

void consoleSetBackend(const ConsoleBackend* backend) {
  activeBackend = backend;
  consoleOpened = false;
}

static uint64_t backendsLost = 0;

void consoleCarryOnWith(const ConsoleBackend* backend) {
  activeBackend = backend;
  ++backendsLost;
  if (backend->open) backend->open();
}

uint64_t consoleBackendsLost() { return backendsLost; }

void openConsole() {
  if (consoleOpened) return;
  consoleOpened = true;
  loadVideoSettings();
  setTextAttribute(videoSettings().textAttr);
  const ConsoleBackend& b = consoleBackend();
  fillGridWithTextAttr();
  tellChoice(b);
  if (b.open) b.open();
  // Chords are typed on a keyboard of the window's own (the open may have fallen back).
  if (&consoleBackend() == windowConsoleIfLoaded()) setBrailleMode(videoSettings().brailleMode);
  // A braille display reads along with the user; the headless console has none.
  if (&consoleBackend() != &headlessConsoleBackend) brailleViewStartConfigured();
}

// Writing as the program's standard output does: the text, then the pump
// that lets typed keys in (and so silences speech the way the window does).
void writeTextToConsole(const std::string& text) {
  writeToConsole(text.data(), text.size());
  pumpAllMessages();
}

void setConsoleTitle(const std::string& title) {
  windowTitle = title.substr(0, kGridCols);
  const ConsoleBackend& b = consoleBackend();
  if (b.setTitle) b.setTitle(windowTitle);
}

std::string consoleTitle() {
  if (windowTitle.empty()) windowTitle = initialTitle();
  return windowTitle;
}

// A terminal has no window to hide, raise or lose to another program.
static void showConsole(WindowShow how) {
  const ConsoleBackend& b = consoleBackend();
  if (b.show) b.show(how);
}

void hideConsoleWindow() { showConsole(WindowShow::Hide); }
void restoreConsoleWindow() { showConsole(WindowShow::Restore); }
void bringConsoleToTop() { showConsole(WindowShow::BringToTop); }

bool consoleIsForeground() {
  const ConsoleBackend& b = consoleBackend();
  return !consoleOpened || !b.isForeground || b.isForeground();
}

void copyToClipboard(const char* text) {
  const ConsoleBackend& b = consoleBackend();
  if (b.clipboardSet) b.clipboardSet(text);
  else if (useShared()) sharedClipboard.set(text);
  else ownClipboard = text;
}

void consoleSetSharedClipboard(const SharedClipboard& clipboard) { sharedClipboard = clipboard; }

// At most capacity - 1 characters and the NUL; a clipboard that cannot be
// read leaves the buffer as it was.
void pasteFromClipboard(char* buffer, size_t capacity) {
  const ConsoleBackend& b = consoleBackend();
  std::string text = ownClipboard;
  if (capacity == 0) return;
  if (b.clipboardGet ? !b.clipboardGet(text) : useShared() && !sharedClipboard.get(text)) return;
  size_t count = std::min(text.size() + 1, capacity) - 1;
  memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
}

void consoleRouteBlockDone(void (*handler)(int block)) { blockDoneRoute = handler; }

void consolePostBlockDone(int block) {
  {
    std::lock_guard<std::mutex> hold(blockDoneLock);
    blockDonePosted.push_back(block);
  }
  consoleWakeUp();
}

static void handleBlockDone() {
  std::vector<int> done;
  {
    std::lock_guard<std::mutex> hold(blockDoneLock);
    done.swap(blockDonePosted);
  }
  for (int block : done)
    if (blockDoneRoute) blockDoneRoute(block);
}

void pumpConsoleMessages() {
  const ConsoleBackend& b = consoleBackend();
  if (b.pump) b.pump();
  handleBlockDone();
}

// Finished children are collected here too, so none lingers while a script
// only pauses.
void pumpAllMessages() {
  pumpConsoleMessages();
  sweepChildren();
  for (void (*pump)() : extraPumps) pump();
}

bool keyPressed() {
  openConsole();
  pumpAllMessages();
  return keyCount() > 0;
}

// Sound plays inside this console's loop: SDL's devices, the wave output's
// keys that stop it and its block-done notices brought back through the
// pumps.  Installed as the program starts, before anything can play; a
// process without the console keeps the plain defaults (no device at all).
[[maybe_unused]] static const bool soundInstalled = [] {
  audioSetDeviceBackend(&sdlAudioDevice);
  waveSetHooks({keyPressed, pumpConsoleMessages, pumpAllMessages, waitMessage, delayMs, consoleRouteBlockDone,
                consolePostBlockDone});
  return true;
}();

// What the modules below the front reach it by, given as the program starts
// so that a key pushed or a chord confirmed before the console opens wakes
// and sounds as later ones do: the wake-up after every push, and the
// keyboard's Ctrl+Break and confirmation tones.
static void beep(unsigned frequency, unsigned milliseconds) {
  speakerBeep(static_cast<int>(frequency), static_cast<int>(milliseconds));
}

[[maybe_unused]] static const bool hooksGiven = [] {
  keyBufferSetWakeUp(consoleWakeUp);
  keyboardSetConsoleOps({terminateConsole, beep});
  return true;
}();

void consoleAddPump(void (*pump)()) {
  if (std::find(extraPumps.begin(), extraPumps.end(), pump) == extraPumps.end()) extraPumps.push_back(pump);
}

void consoleWakeUp() {
  if (wakeUpPending.exchange(true)) return;
  windowPostWakeUp();
  keyInputWakeUp();
}

void waitMessage() { waitMessage(kWaitSliceMs); }

void waitMessage(unsigned longestMs) {
  if (!wakeUpPending) backendWait(longestMs);
  wakeUpPending = false;
  pumpAllMessages();
}

// The pause keeps taking keys as they come, so typing during a pause is
// never held back until its end.
void delayMs(unsigned milliseconds) {
  uint64_t end = clockMonotonicMs() + milliseconds;
  for (uint64_t now = clockMonotonicMs(); now < end; now = clockMonotonicMs())
    backendWait(static_cast<unsigned>(std::min<uint64_t>(end - now, 100)));
  pumpAllMessages();
}

// The caret shows while the program waits for a key.  The backend is asked
// afresh at each turn: the window may give way to another while it waits.
void consoleAwaitKey() {
  const ConsoleBackend* b = &consoleBackend();
  if (b->caret) b->caret(true);
  while (keyCount() == 0) {
    b = &consoleBackend();
    if (!b->inputEnded || b->inputEnded()) terminateConsole();
    if (b->needKey) b->needKey();
    for (void (*pump)() : extraPumps) pump();  // display keys, and the clipboard we hold, meanwhile
  }
  b = &consoleBackend();
  if (b->caret) b->caret(false);
}

int64_t secondsPauseEnd(int64_t wallNs, int32_t n) {
  constexpr int64_t second = 1000000000, half = second / 2, step = kSecondStepMs * 1000000;
  int64_t start = wallNs >= 0 ? wallNs / second : -((-wallNs + second - 1) / second);
  int64_t phase = wallNs - start * second;
  return (start + n) * second + std::max(step, phase - half);
}

// The wall clock says when the pause is over; the monotonic clock bounds it,
// so a clock stepped back cannot hold the script.
void delaySeconds(int32_t n, void (*eachSlice)()) {
  if (n <= 0) return;
  int64_t end = secondsPauseEnd(clockWallNs(), n);
  uint64_t limit = clockMonotonicMs() + static_cast<uint64_t>(n) * 1000 + 1000;
  for (;;) {
    int64_t left = end - clockWallNs();
    uint64_t now = clockMonotonicMs();
    if (left <= 0 || now >= limit) break;
    uint64_t leftMs = static_cast<uint64_t>((left + 999999) / 1000000);
    delayMs(static_cast<unsigned>(std::min<uint64_t>({leftMs, limit - now, 100})));
    if (eachSlice) eachSlice();
  }
}

void getDate(int& year, int& month, int& day, int& weekday) {
  ClockDate date = clockLocalDate();
  year = date.year, month = date.month, day = date.day, weekday = date.weekday;
}

void getTime(int& hour, int& minute, int& second, int& hundredths) {
  ClockTime time = clockLocalTime();
  hour = time.hour, minute = time.minute, second = time.second;
  hundredths = time.millisecond / 10;
}

void consoleEndOfProgram(bool runtimeError) {
  if (programEnded) return;
  programEnded = true;
  if (!runtimeError) {
    setConsoleTitle("Programa terminado");
    setBreakCheck(false);
  }
  const ConsoleBackend& b = consoleBackend();
  if (b.shutdown) b.shutdown();
  fflush(stdout);
}

static int terminateStatus = 2;

void setTerminateStatus(int status) { terminateStatus = status; }

// Closing the console ends the program, not the recordings it started:
// those are asked to finish their files first.
[[noreturn]] void terminateConsole() {
  clearKeyBuffer();
  stopHiddenChildren();
  consoleEndOfProgram(false);
  exit(terminateStatus);
}

// There is no PC speaker to drive: the console's tone generator sounds
// instead, for the time asked.
void speakerBeep(int frequency, int durationMs) {
  startTone(static_cast<unsigned>(frequency));
  delayMs(static_cast<unsigned>(durationMs));
  stopTone();
}
