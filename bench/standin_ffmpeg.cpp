// A stand-in for ffmpeg, for the recorder timing benchmark and the tests of
// hidden programs: it writes, into the file named by its last argument, the
// wall-clock time (as the clock it runs under tells it) when it started and
// when it was told to stop, and then ends as ffmpeg ends when a signal stops
// it, with status 255.  A link (the argument after -i) that begins with
// "falha:" makes it fail at once with status 1, as ffmpeg does when the
// stream cannot be opened; the file is not made then.  A link "acaba:N"
// makes it end by itself with status 0 after N seconds, as ffmpeg does when
// the stream ends; "cai:N" does so only the first time in its folder (it
// leaves a file "caiu" there), as a stream that drops once and comes back.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

static volatile sig_atomic_t stopRequested = 0, asked = 0;

static void onStop(int signal) {
  stopRequested = 1;
  if (signal != SIGALRM) asked = 1;
}

static double wallClock() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

static const char* link(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i++)
    if (std::strcmp(argv[i], "-i") == 0) return argv[i + 1];
  return "";
}

int main(int argc, char** argv) {
  double started = wallClock();
  const char* from = link(argc, argv);
  if (std::strncmp(from, "falha:", 6) == 0) return 1;
  signal(SIGINT, onStop);
  signal(SIGTERM, onStop);
  bool endsByItself = std::strncmp(from, "acaba:", 6) == 0;
  if (std::strncmp(from, "cai:", 4) == 0) endsByItself = open("caiu", O_WRONLY | O_CREAT | O_EXCL, 0600) >= 0;
  if (endsByItself) {
    signal(SIGALRM, onStop);
    alarm(static_cast<unsigned>(std::atoi(std::strchr(from, ':') + 1)));
  }
  std::FILE* log = argc > 1 ? std::fopen(argv[argc - 1], "w") : nullptr;
  if (!log) return 1;
  std::fprintf(log, "start %.3f\n", started);
  std::fflush(log);
  while (!stopRequested) pause();
  bool ended = endsByItself && !asked;
  std::fprintf(log, "%s %.3f\n", ended ? "end" : "stop", wallClock());
  std::fclose(log);
  return ended ? 0 : 255;
}
