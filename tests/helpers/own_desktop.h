// A desktop of a test's own: programs started in their own process group
// and ended with it, an X server on a display it picks itself, and a window
// manager that has finished starting.  Every wait here is for something
// the program tells (a line on a pipe, its end), never for a length of time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace own_desktop {

// Starts args[0] (searched on PATH) in a process group of its own, with
// every descriptor closed but the standard ones and keepFd; stderr goes to
// /dev/null when quiet, stdout to stdoutFd when it is given.
pid_t start(const std::vector<std::string>& args, int keepFd = -1, bool quiet = true, int stdoutFd = -1);
// Ends the program's whole group (a bus ends what it started) and waits for it.
void end(pid_t& pid);

// Starts a program that tells something on a descriptor and returns its
// first line: "FD" in the arguments is replaced by the descriptor's number,
// or, with no "FD" there, the program's stdout is the one read.  Empty when
// the program ended or stayed silent for timeoutMs.
std::string firstLine(const std::vector<std::string>& args, pid_t& pid, int timeoutMs = 30000);

// Xvfb on the first free display, which it writes once it takes clients;
// ":N", or empty.
std::string startXServer(pid_t& pid, const std::string& size = "1024x768x24");

// openbox on DISPLAY, once its start is over (it then runs the command it
// was given, which answers on the pipe): windows mapped afterwards are
// managed and given the focus as a user's would be.
bool startWindowManager(pid_t& pid);

}  // namespace own_desktop
