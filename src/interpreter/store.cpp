// Script store, labels and the run loop.  Owns the interpreter record; the
// variables, channels and lists it resets belong to their own modules.
#include "interpreter/store.h"

#include <unordered_map>

#include "console/console.h"
#include "interpreter/channels.h"
#include "interpreter/dispatch.h"
#include "interpreter/lists.h"
#include "interpreter/text.h"
#include "interpreter/values.h"
#include "speech/speech.h"

InterpreterState interp;

namespace {
uint64_t version = 1;
int versionedCount = 0;
}  // namespace

uint64_t storeVersion() {
  if (interp.lineCount != versionedCount) {
    versionedCount = interp.lineCount;
    version++;
  }
  return version;
}

static const std::string kEmptyLine;

const std::string& scriptLine(int number) {
  if (number < 1 || number >= static_cast<int>(interp.scriptLines.size())) return kEmptyLine;
  return interp.scriptLines[number];
}

bool storeLine(const std::string& text, int number) {
  if (number < 1 || number > kMaxScriptLines) return false;
  if (static_cast<int>(interp.scriptLines.size()) <= number) interp.scriptLines.resize(number + 1);
  interp.scriptLines[number] = text;
  interp.lineCount = number;
  version++;
  return true;
}

static void clearRunState() {
  interp.programCounter = 1;
  interp.failed = false;
  interp.finished = false;
  interp.currentCommand.clear();
  interp.callDepth = 0;
  interp.statusCode = 0;
}

static bool stillRunning() {
  return interp.programCounter <= interp.lineCount && !interp.finished && !interp.failed;
}

RunOutcome runScript(int64_t stepBudget) {
  clearRunState();
  for (int64_t step = 0; step < stepBudget && stillRunning(); step++) {
    executeLine(interp.scriptLines[interp.programCounter], false);
    if (!interp.finished && !interp.failed) interp.programCounter++;
    // A script that computes for long after writing still gets its lines
    // to the file within about 100 ms.
    if (channelWritesPending && (step & 255) == 0) flushOldChannelWrites();
  }
  // The end of the run may be followed by a wait for the user's Enter.
  flushChannelWrites();
  RunOutcome outcome{interp.failed, interp.programCounter};
  interp.lineCount = 0;
  return outcome;
}

static bool refusedWhenRestricted(const std::string& word) {
  static const std::string senaoAccented = ansi("SENÃO");
  return word == "REPETE" || word == "ENQUANTO" || word == "SENAO" || word == senaoAccented ||
         word == "FIM";
}

// Splits off the command word (a-z upper-cased) up to the first blank.
static std::string_view splitCommand(std::string_view text, std::string& word) {
  size_t blank = text.find(' ');
  word.assign(text.substr(0, blank));
  for (char& c : word) c = static_cast<char>(upperAscii(c));
  return blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
}

bool executeLine(std::string_view text, bool restricted) {
  text = trimView(text);
  if (text.empty() || text[0] == '*' || text[0] == '@') return true;
  std::string_view args = splitCommand(text, interp.currentCommand);
  if (restricted && refusedWhenRestricted(interp.currentCommand)) return false;
  if (interp.lineDepth == kMaxLineDepth) return false;
  interp.lineDepth++;
  bool ok = dispatchCommand(interp.currentCommand, args);
  interp.lineDepth--;
  interp.failed = !ok;
  return ok;
}

// Every label of lines 1..lineCount by its upper-cased name, the first line
// of a name kept.  A jump then costs the same wherever its label stands; the
// index is built again on the first jump after the store changes, so lines
// stored, replaced or cut off later are seen exactly as a scan sees them.
namespace {
struct LabelIndex {
  uint64_t version = 0;  // storeVersion() it was built for; 0: never
  std::unordered_map<std::string, int> firstLine;
};
LabelIndex labels;

void buildLabelIndex() {
  labels.firstLine.clear();
  for (int n = 1; n <= interp.lineCount; n++) {
    const std::string& line = interp.scriptLines[n];
    if (!line.empty() && line[0] == '@') labels.firstLine.emplace(upperAnsi(line.substr(1)), n);
  }
}
}  // namespace

bool findLabel(std::string_view name) {
  if (labels.version != storeVersion()) {
    buildLabelIndex();
    labels.version = storeVersion();
  }
  auto it = labels.firstLine.find(upperAnsi(std::string(name)));
  if (it == labels.firstLine.end()) return false;
  interp.programCounter = it->second;
  return true;
}

void resetInterpreter() {
  clearRunState();
  resetVariables();
  resetChannels();
  resetLists();
  interp.finished = true;
  delayMs(1);
  int year, month, day, weekday, hour, minute, second, hundredths;
  getDate(year, month, day, weekday);
  getTime(hour, minute, second, hundredths);
  interp.startWeekday = weekday;
  interp.startTime = ((hour * 60 + minute) * 60 + second) * 100 + hundredths;
}

bool cmdDebug(std::string_view args) {
  bool off = args == "-" || (!args.empty() && args[0] == 'N');
  interp.debugEcho = !off;
  sayLine(off ? "Debug desligado" : "Debug ligado");
  return true;
}
