// The speech log's file and detail flag.  Control bytes inside a text are
// written \r, \n, \t or \xHH (two upper-case hex digits); every other byte,
// the backslash included, as itself.
#include "base/speech_log.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "base/codepage.h"
#include "base/program.h"

namespace {

int logFd = -1;
bool logChecked = false;
bool logDetail = false;

std::string escapedForLog(const std::string& ansi) {
  std::string out;
  for (unsigned char c : ansi) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c < 32 || c == 127) {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return ansiToUtf8(out);
}

void openLogFromEnvironment() {
  if (logChecked) return;
  logChecked = true;
  std::string name = programEnv("OUVINO_SPEECH_LOG");
  if (!name.empty()) speechLogOpen(name);
  if (programEnv("OUVINO_SPEECH_LOG_DETAIL") == "1") logDetail = true;
}

void logLine(const std::string& line) {
  ssize_t written = write(logFd, line.data(), line.size());
  (void)written;
}

}  // namespace

void speechLogOpen(const std::string& hostFile) {
  logChecked = true;
  if (logFd >= 0) close(logFd);
  logFd = hostFile.empty() ? -1 : open(hostFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void speechLogDetail(bool on) { logDetail = on; }

bool speechLogDetailed() {
  openLogFromEnvironment();
  return logDetail;
}

// One write per line, so a line is never split, even when the program is killed.
void speechLog(const std::string& kind, const std::string& ansiText) {
  openLogFromEnvironment();
  if (logFd < 0) return;
  std::string line = kind;
  if (!ansiText.empty()) line += " " + escapedForLog(ansiText);
  logLine(line + "\n");
}
