// forkpty, a polling loop over the capture file, and a frame level.
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

// Pause between polls of the capture file, short so that growth is seen soon after it happens;
// each poll also drains the terminal.
constexpr int kPollMs = 1;

// Runs in the forked child, whose standard descriptors are already the terminal; any failure ends
// it through _exit with 127, so it never returns into the test's code.
[[noreturn]] void runChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::string& dir) {
  if (chdir(dir.c_str()) != 0) _exit(127);
  // putenv keeps pointers into these strings rather than copies; they stay alive because exec
  // replaces the process or _exit ends it.
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // execv does not search PATH, so argv[0] must be a path to the program.
  execv(args[0], args.data());
  _exit(127);
}

// Reaps the child without blocking and sets pid to -1 once it has, so that later calls neither
// wait for nor signal that pid again; with no child left it answers true.
bool exited(PtySession& s, int& status) {
  if (s.pid < 0) return true;
  if (waitpid(s.pid, &status, WNOHANG) != s.pid) return false;
  s.pid = -1;
  return true;
}

}  // namespace

bool ptyStart(PtySession& s, const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& dir) {
  // The program sees a terminal of 25 rows by 80 columns.
  struct winsize size = {25, 80, 0, 0};
  s.pid = forkpty(&s.master, nullptr, nullptr, &size);
  if (s.pid < 0) return false;
  if (s.pid == 0) runChild(argv, env, dir);
  // Non-blocking, so ptyRead's loop ends when nothing is waiting instead of blocking the test.
  fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
  return true;
}

void ptyType(PtySession& s, const std::string& bytes) {
  ssize_t written = write(s.master, bytes.data(), bytes.size());
  (void)written;
}

// The terminal must be read, or a program that writes much would block.
void ptyRead(PtySession& s) {
  char buffer[4096];
  // Stops at the first read that returns 0 or -1: nothing waiting, or the terminal closed.
  for (ssize_t n; (n = read(s.master, buffer, sizeof buffer)) > 0;) s.output.append(buffer, size_t(n));
}

int ptyWaitExit(PtySession& s, int timeoutMs) {
  int status = -1;
  auto end = PtyClock::now() + std::chrono::milliseconds(timeoutMs);
  // Drains the output every 5 ms while it waits, so a child blocked on a full terminal can still
  // reach its end.
  while (!exited(s, status)) {
    if (PtyClock::now() > end) return -1;
    ptyRead(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

int ptyStop(PtySession& s) {
  if (s.pid > 0) kill(s.pid, SIGTERM);
  int status = ptyWaitExit(s, 2000);
  // Still running after 2 s of SIGTERM: SIGKILL, then a blocking wait that reaps it.
  if (status == -1 && s.pid > 0) {
    kill(s.pid, SIGKILL);
    waitpid(s.pid, &status, 0);
    s.pid = -1;
  }
  if (s.master >= 0) close(s.master);
  s.master = -1;
  return status;
}

size_t captureSize(const std::string& path) {
  struct stat info;
  // A stat failure counts as size 0, so a file that does not exist yet reads as empty.
  return stat(path.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

bool captureWaitGrowth(PtySession& s, const std::string& path, size_t from, int timeoutMs) {
  auto end = PtyClock::now() + std::chrono::milliseconds(timeoutMs);
  // Only a size strictly above `from` counts as growth; an equal size keeps waiting.
  while (captureSize(path) <= from) {
    if (PtyClock::now() > end) return false;
    ptyRead(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return true;
}

size_t captureWaitQuiet(PtySession& s, const std::string& path, int quietMs, int timeoutMs,
                        PtyClock::time_point* lastGrowth) {
  // Quiet time counts from the call, so a file that never changes returns after quietMs.
  auto start = PtyClock::now(), grew = start;
  size_t size = captureSize(path);
  for (auto now = start; now - grew < std::chrono::milliseconds(quietMs) &&
                         now - start < std::chrono::milliseconds(timeoutMs);
       now = PtyClock::now()) {
    size_t current = captureSize(path);
    // Any change of size, shrinking included, restarts the quiet time.
    if (current != size) size = current, grew = now;
    ptyRead(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  if (lastGrowth) *lastGrowth = grew;
  return size;
}

std::vector<unsigned char> captureBytes(const std::string& path, size_t from, size_t to) {
  std::ifstream in(path, std::ios::binary);
  // A range with `to` at or below `from` gives no bytes; reading past the end shortens the result
  // to what gcount reports, e.g. a 1000-byte file from 900 to 1200 gives 100 bytes.
  std::vector<unsigned char> bytes(to > from ? to - from : 0);
  in.seekg(std::streamoff(from));
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

double soundingShare(const std::vector<unsigned char>& samples) {
  // 110 samples make 10 ms at 11025 Hz; unsigned 8-bit samples are silent at 128, and a frame
  // sounds when its RMS distance from 128 exceeds 3. A trailing partial frame is ignored: 1000
  // samples give 9 frames.
  const size_t frame = 110;
  size_t frames = samples.size() / frame, sounding = 0;
  for (size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (size_t i = f * frame; i < (f + 1) * frame; ++i) sum += (samples[i] - 128.0) * (samples[i] - 128.0);
    if (std::sqrt(sum / frame) > 3) ++sounding;
  }
  return frames ? double(sounding) / double(frames) : 0;
}
