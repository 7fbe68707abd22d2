// The interpreter's program store and run loop: the script lines, the program
// counter, the end, error and echo flags, the call stack, labels and the
// reset of the whole interpreter state.  Lines are kept as text and split
// again every time they run; what is derived from the stored text (the label
// index here, block ends in the control commands) is kept only while
// storeVersion() is unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kMaxScriptLines = 500000;
constexpr int kMaxCallDepth = 20;
// A line run from a line (a one-line SE, CMD) nests executeLine; past this
// many lines in one another the innermost fails instead of the stack.
constexpr int kMaxLineDepth = 200;

struct InterpreterState {
  // index 0 unused; grows as lines are stored.  Written only by storeLine.
  std::vector<std::string> scriptLines;
  int lineCount = 0;
  int programCounter = 1;
  bool finished = true;
  bool failed = false;
  bool silentEnd = false;
  bool debugEcho = false;
  std::string currentCommand;
  int callStack[kMaxCallDepth] = {};
  int callDepth = 0;
  int lineDepth = 0;  // lines being run, the script's own line included
  int statusCode = 0;
  int32_t startTime = 0;  // hundredths of a second since midnight at reset
  int startWeekday = 0;
};

extern InterpreterState interp;

struct RunOutcome {
  bool error;
  int line;
};

// Refuses (false) a number outside 1..kMaxScriptLines.
bool storeLine(const std::string& text, int number);
// Runs the stored lines from line 1.  A harness's step budget stops the run
// quietly after that many lines, whether or not the script has ended.
RunOutcome runScript(int64_t stepBudget = INT64_MAX);
bool executeLine(std::string_view text, bool restricted);
bool findLabel(std::string_view name);
// Changes whenever a line is stored or the count of lines changes: what is
// derived from the stored lines is valid while this stays the same.
uint64_t storeVersion();
void resetInterpreter();
const std::string& scriptLine(int number);
