// Shell-style starts on the platform's process facility and the wait for
// the user's return to the console.  Owns no state.
#include "services/launch.h"

#include "console/console.h"
#include "base/text.h"
#include "base/build_options.h"
#include "services/desktop.h"
#include "base/paths.h"
#include "platform/process/process.h"
#include "base/config.h"
#include "speech/speech.h"

namespace {

constexpr unsigned kDefaultReturnPauseMs = 1000;
constexpr unsigned kEarlierDefaultReturnPauseMs = 500;

// Decimal only, an optional sign and nothing else.
bool decimalInteger(const std::string& text, long& value) {
  size_t i = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i >= text.size() || text.size() - i > 9) return false;
  for (size_t j = i; j < text.size(); j++)
    if (text[j] < '0' || text[j] > '9') return false;
  value = std::stol(text);
  return true;
}

// The earlier build's pause: the trimmed value as a decimal number (no
// 0-1000 limit; nine digits at most), 500 ms when it is not one.  A negative pause waits nothing (a
// negative count would otherwise be taken as some 49 days).
unsigned earlierReturnPauseMs() {
  long value;
  if (!decimalInteger(std::string(trimView(readConfigValue("OUVINO", "TEMPOESPERAPROGVOLTAR"))), value))
    return kEarlierDefaultReturnPauseMs;
  return value < 0 ? 0u : static_cast<unsigned>(value);
}

}  // namespace

// A text longer than the shell carries is refused, not cut: a cut
// command line could name another program or file than the one meant.  The
// earlier build's own wait for speech is for shown starts only: a hidden
// one never went through it.
int shellOpen(const std::string& program, const std::string& directory, const std::string& parameters,
              int showMode) {
  if (program.size() > kShellTextLimit || directory.size() > kShellTextLimit ||
      parameters.size() > kShellTextLimit)
    return kShellFileNotFound;
  if (buildOptions().shellStartWaitsForSpeech && showMode != kShowHidden) waitWhileSpeaking();
  std::string folder = directory.empty() ? "." : hostPath(directory);
  std::string host = findProgram(program);
  if (!host.empty())
    return startProgram(host, hostArguments(splitArguments(parameters)), folder, nullptr,
                        showMode == kShowHidden ? ChildShow::Hidden : ChildShow::Shown)
               ? kShellStarted
               : kShellFileNotFound;
  return openDocument(program) ? kShellStarted : kShellFileNotFound;
}

int shellOpenNormal(const std::string& program, const std::string& directory, const std::string& parameters) {
  return shellOpen(program, directory, parameters, kShowNormal);
}

unsigned returnPauseMs() {
  if (buildOptions().unlimitedReturnPause) return earlierReturnPauseMs();
  long value;
  if (!decimalInteger(readConfigValue("OUVINO", "TEMPOESPERAPROGVOLTAR"), value)) return kDefaultReturnPauseMs;
  return value < 0 || value > 1000 ? kDefaultReturnPauseMs : static_cast<unsigned>(value);
}

void waitForConsoleReturn() {
  for (int pass = 0; pass < 50; pass++) {
    delayMs(100);
    if (!consoleHasForeground()) break;
  }
  do delayMs(100);
  while (!consoleHasForeground());
  delayMs(returnPauseMs());
}
