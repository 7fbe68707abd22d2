// A program run on a pseudo-terminal, as a user at a terminal runs it, with
// its sound going to the capture sink: keys typed at chosen moments, the
// capture file watched as it grows.  For the tests and benchmarks that need
// keys to arrive while the program speaks.  Owns nothing between calls.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

using PtyClock = std::chrono::steady_clock;

struct PtySession {
  pid_t pid = -1;
  int master = -1;
  std::string output;  // what the program wrote to the terminal so far
};

// Starts argv[0] with these arguments in folder `dir`, its environment the
// caller's with `env` ("NAME=value") added.
bool ptyStart(PtySession& s, const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& dir);
void ptyType(PtySession& s, const std::string& bytes);
// Reads what the program wrote meanwhile into s.output.
void ptyRead(PtySession& s);
// Ends the program (SIGTERM, then SIGKILL) and answers its wait status.
int ptyStop(PtySession& s);
// Waits up to timeoutMs for the program to end by itself; its wait status, or -1.
int ptyWaitExit(PtySession& s, int timeoutMs);

// The capture file's size (0 when it does not exist yet).
size_t captureSize(const std::string& path);
// Waits until the capture file has grown past `from` (or timeoutMs passed);
// answers whether it grew.
bool captureWaitGrowth(PtySession& s, const std::string& path, size_t from, int timeoutMs);
// Waits until the capture file has not grown for quietMs (or timeoutMs
// passed); answers its size, and the moment it last grew in lastGrowth.
size_t captureWaitQuiet(PtySession& s, const std::string& path, int quietMs, int timeoutMs,
                        PtyClock::time_point* lastGrowth = nullptr);
// The file's bytes from `from` to `to`.
std::vector<unsigned char> captureBytes(const std::string& path, size_t from, size_t to);
// The share of 10 ms frames (at 11025 Hz, 8-bit) whose level stands out
// from silence.
double soundingShare(const std::vector<unsigned char>& samples);
