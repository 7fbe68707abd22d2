// Fuzz target bodies: one script line run by the line executor, an integer
// expression, a condition, and a whole script run by the run loop.  Each
// input is Windows-1252 bytes: one line, or a script's lines split at LF.
// The line targets do not use the run loop; the script target runs it with
// a step budget, so no input can loop forever.
#include "fuzz_targets.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "interpreter/channels.h"
#include "interpreter/control.h"
#include "interpreter/dispatch.h"
#include "interpreter/lists.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "base/paths.h"
#include "speech/speech.h"

// Commands that reach outside the process (files, folders, programs, the
// network, the clipboard and other windows) are refused, and nothing that
// waits for keys or time runs: the fuzzer runs as whoever starts it.  How
// far each command reaches is its row's in the command table.
static bool staysInside(int command, std::string_view args) {
  return lineReach(command, args) <= CommandReach::Console;
}

// No sound and no pauses: what is said is only written to the grid.
static void prepare() {
  static bool ready = false;
  if (!ready) {
    setenv("OUVINO_CONSOLE", "headless", 1);
    setenv("OUVINO_AUDIO", "none", 1);
    setSpeechTiming(false);
    resetInterpreter();
    ready = true;
  }
}

static std::string lineOf(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Each input starts from empty variables and lists, so no input's cost
// depends on what earlier inputs left behind.
void fuzzLine(const uint8_t* data, size_t size) {
  prepare();
  resetVariables();
  resetLists();
  std::string line = lineOf(data, size);
  storeLine(line, 1);
  interp.programCounter = 1;
  interp.finished = false;
  interp.callDepth = 0;
  setCommandFilter(staysInside);
  executeLine(line, false);
  setCommandFilter(nullptr);
}

void fuzzExpression(const uint8_t* data, size_t size) {
  prepare();
  std::string text = lineOf(data, size);
  std::string_view rest = text;
  int32_t value;
  evalExpression(rest, value);
}

void fuzzCondition(const uint8_t* data, size_t size) {
  prepare();
  std::string text = lineOf(data, size);
  std::string_view rest = text;
  evalCondition(rest);
}

// ---- Whole scripts ----------------------------------------------------------

namespace fs = std::filesystem;

// A script may also use files and folders, but only inside a scratch folder
// of its own (the current folder and drive c:), fenced so that no name the
// script builds leads out of it; LE only from a channel, as a key wait would
// find no keys and end the program.
static bool staysInScratch(int command, std::string_view args) {
  return lineReach(command, args) <= CommandReach::Files;
}

static const fs::path& scratchFolder() {
  static fs::path folder;
  if (folder.empty()) {
    std::string name = (fs::temp_directory_path() / "fitagrav-fuzz-XXXXXX").string();
    if (!mkdtemp(name.data())) abort();
    folder = name;
    setenv("OUVINO_DRIVE_C", (folder / "c").c_str(), 1);
    atexit([] { fs::remove_all(scratchFolder()); });
  }
  return folder;
}

// Every script starts in an empty scratch folder with no channel open.
static void emptyScratch() {
  resetChannels();
  const fs::path& folder = scratchFolder();
  if (chdir(folder.c_str()) != 0) abort();
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path(), ignored);
  fs::create_directory(folder / "c");
  setPathFence(folder.string());
}

static int storeScript(const std::string& text) {
  int count = 0;
  size_t start = 0;
  while (start <= text.size() && count < kMaxScriptLines) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    storeLine(line, ++count);
    start = end + 1;
  }
  return count;
}

// Enough steps for every loop of a short script to run many times; the
// cost of one input stays far below a second.
constexpr int64_t kScriptStepBudget = 2000;

// The process's own folder is given back, for the tests that replay the
// corpus among others.
void fuzzScript(const uint8_t* data, size_t size) {
  prepare();
  std::error_code ignored;
  fs::path before = fs::current_path(ignored);
  emptyScratch();
  resetVariables();
  resetLists();
  storeScript(lineOf(data, size));
  setCommandFilter(staysInScratch);
  runScript(kScriptStepBudget);
  setCommandFilter(nullptr);
  resetChannels();
  setPathFence("");
  fs::current_path(before, ignored);
}
