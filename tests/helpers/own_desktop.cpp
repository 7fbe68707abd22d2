// Starting and ending the programs of a test's own desktop.
#include "own_desktop.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace own_desktop {

pid_t start(const std::vector<std::string>& args, int keepFd, bool quiet, int stdoutFd) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  if (quiet && !freopen("/dev/null", "w", stderr)) _exit(127);
  if (stdoutFd >= 0 && dup2(stdoutFd, STDOUT_FILENO) < 0) _exit(127);
  // The reader goes once it has its line: later writes fail quietly.
  if (stdoutFd >= 0) signal(SIGPIPE, SIG_IGN);
  for (int fd = 3; fd < 256; fd++)
    if (fd != keepFd) close(fd);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void end(pid_t& pid) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = 0;
}

namespace {

// Starts the program with the write end of a pipe as its telling
// descriptor; the read end, or -1.
int startTelling(const std::vector<std::string>& args, pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<std::string> withFd = args;
  bool named = false;
  for (std::string& a : withFd)
    if (size_t at = a.find("FD"); at != std::string::npos) a.replace(at, 2, std::to_string(fds[1])), named = true;
  pid = named ? start(withFd, fds[1]) : start(withFd, -1, true, fds[1]);
  close(fds[1]);
  return fds[0];
}

// The next line told; false when the program ended (the pipe's end) or
// stayed silent for timeoutMs.
bool readLine(int fd, std::string& line, int timeoutMs) {
  line.clear();
  pollfd p{fd, POLLIN, 0};
  char c;
  while (poll(&p, 1, timeoutMs) == 1 && read(fd, &c, 1) == 1) {
    if (c == '\n') return true;
    line += c;
  }
  return false;
}

}  // namespace

std::string firstLine(const std::vector<std::string>& args, pid_t& pid, int timeoutMs) {
  int fd = startTelling(args, pid);
  std::string line;
  if (fd >= 0) readLine(fd, line, timeoutMs), close(fd);
  return line;
}

std::string startXServer(pid_t& pid, const std::string& size) {
  std::string number = firstLine({"Xvfb", "-displayfd", "FD", "-screen", "0", size, "-nolisten", "tcp"}, pid);
  if (number.empty()) end(pid);
  return number.empty() ? "" : ":" + number;
}

bool startWindowManager(pid_t& pid) {
  // openbox's own notices come on the same standard output.
  int fd = startTelling({"openbox", "--sm-disable", "--startup", "echo ready"}, pid);
  std::string line;
  bool ready = false;
  while (!ready && fd >= 0 && readLine(fd, line, 30000)) ready = line == "ready";
  if (fd >= 0) close(fd);
  if (!ready) end(pid);
  return ready;
}

}  // namespace own_desktop
