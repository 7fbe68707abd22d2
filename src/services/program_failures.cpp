// The report of hidden programs that failed, over the process facility's
// list of children that ended badly.  Owns only the flag that a failure was
// told.
#include "services/program_failures.h"

#include <string>

#include "base/text.h"
#include "console/console.h"
#include "platform/process/process.h"
#include "speech/speech.h"

namespace {

bool failureTold = false;

std::string failureText(const ChildFailure& failure) {
  std::string how = failure.bySignal ? ansi(" terminou pelo sinal ") : ansi(" terminou com erro ");
  return ansi("Programa ") + failure.name + how + std::to_string(failure.status) + ".";
}

}  // namespace

// The line starts on a line of its own, even after "escreve x &".
void reportFailedPrograms() {
  for (const ChildFailure& failure : takeChildFailures()) {
    if (whereX() != 1) writeTextToConsole("\r\n");
    sayLine(failureText(failure));
    failureTold = true;
  }
}

bool programFailureTold() { return failureTold; }
