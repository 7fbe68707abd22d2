// Script store, labels and the run loop.  Owns the interpreter record; the
// variables, channels and lists it resets belong to their own modules.
#include "interpreter/store.h"

#include <unordered_map>

#include "console/console.h"
#include "interpreter/channels.h"
#include "interpreter/dispatch.h"
#include "interpreter/lists.h"
#include "base/text.h"
#include "interpreter/recent_texts.h"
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

static bool executeStoredLine(int number);

RunOutcome runScript(int64_t stepBudget) {
  clearRunState();
  for (int64_t step = 0; step < stepBudget && stillRunning(); step++) {
    executeStoredLine(interp.programCounter);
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

// Splits off the command word (a-z upper-cased) up to the first blank.
static std::string_view splitCommand(std::string_view text, std::string& word) {
  size_t blank = text.find(' ');
  word.assign(text.substr(0, blank));
  for (char& c : word) c = static_cast<char>(upperAscii(c));
  return blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
}

static bool dispatchLine(int command, std::string_view args) {
  if (interp.lineDepth == kMaxLineDepth) return false;
  interp.lineDepth++;
  bool ok = dispatchCommandAt(command, interp.currentCommand, args);
  interp.lineDepth--;
  interp.failed = !ok;
  return ok;
}

// The split of lines run from a line (a one-line SE's, CMD's) by their
// text: a loop runs the same few again and again.  What a split holds
// follows from the text alone, so an entry whose text is the same is used
// as it stands.  Long texts (a CMD's built line) are split each time and
// not kept.
namespace {
constexpr size_t kLongestKeptNestedLine = 256;

struct NestedSplit {
  std::string text;  // trimmed; empty: unused
  std::string word;
  int index = -1;
  bool refused = false;  // refused when restricted
  size_t argsAt = 0;     // in text; npos: no arguments
};
RecentTexts<NestedSplit, 32> nestedSplits;

const NestedSplit& nestedSplitOf(std::string_view text) {
  static NestedSplit unkept;
  NestedSplit* n = &unkept;
  if (text.size() <= kLongestKeptNestedLine) {
    if (NestedSplit* kept = nestedSplits.find(text, n)) return *kept;
    n->text.assign(text);
  }
  std::string_view args = splitCommand(text, n->word);
  n->argsAt = args.data() ? static_cast<size_t>(args.data() - text.data()) : std::string_view::npos;
  // The refusal of a block command sees the word as split, a-z upper-cased
  // only: "senão" written in lower case is found by the dispatcher's whole
  // upper-casing alone, and runs.
  int asWritten = commandIndexAsWritten(n->word);
  n->refused = asWritten >= 0 && (kCommandTable[asWritten].flags & kRefusedInOneLine);
  n->index = asWritten >= 0 ? asWritten : commandIndex(n->word);
  return *n;
}
}  // namespace

bool executeLine(std::string_view text, bool restricted) {
  text = trimView(text);
  if (text.empty() || text[0] == '*' || text[0] == '@') return true;
  const NestedSplit& n = nestedSplitOf(text);
  interp.currentCommand = n.word;
  if (restricted && n.refused) return false;
  std::string_view args = n.argsAt == std::string_view::npos ? std::string_view() : text.substr(n.argsAt);
  return dispatchLine(n.index, args);
}

// The split of each stored line -- its command word, the word's place in
// the command table and where its argument text starts -- is kept while
// storeVersion() is unchanged, as the label index is; the argument text
// itself is read again every time the line runs.
namespace {
struct SplitLine {
  bool split = false;    // whether the line has been split
  bool command = false;  // false: empty, comment or label
  int index = -1;        // in the command table; -1: not a command
  std::string word;
  size_t argsAt = 0, argsSize = 0;  // in the stored line
};
std::vector<SplitLine> splitLines;  // by line number
uint64_t splitVersion = 0;

const SplitLine& splitOf(int number) {
  if (splitVersion != storeVersion()) {
    splitLines.assign(interp.scriptLines.size(), SplitLine{});
    splitVersion = storeVersion();
  }
  SplitLine& s = splitLines[number];
  if (s.split) return s;
  s.split = true;
  const std::string& line = interp.scriptLines[number];
  std::string_view text = trimView(line);
  if (text.empty() || text[0] == '*' || text[0] == '@') return s;
  std::string_view args = splitCommand(text, s.word);
  s.command = true;
  s.index = commandIndex(s.word);
  s.argsAt = args.data() ? static_cast<size_t>(args.data() - line.data()) : 0;
  s.argsSize = args.size();
  return s;
}
}  // namespace

static bool executeStoredLine(int number) {
  const SplitLine& s = splitOf(number);
  if (!s.command) return true;
  interp.currentCommand = s.word;
  const std::string& line = interp.scriptLines[number];
  return dispatchLine(s.index, std::string_view(line).substr(s.argsAt, s.argsSize));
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
