// The built-in voice's speed: (1) time to first audio, from speakText to
// the first sounding sample at the capture sink, for the recorder's first
// question, the sound output already open; once the sink has its first
// bytes a key cuts the question short, as a user's would, so twenty runs
// take seconds, not the ten each takes to say; (2) the real-time factor of
// the recorded voice (transcription and units, no playing) over the sentence
// set.  Runs in-process on the data the build made; a line says what is
// being measured before it starts.
//
//   speech_bench DATA_ROOT SENTENCES
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <pty.h>
#include <unistd.h>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "base/codepage.h"
#include "console/terminal/terminal_input.h"
#include "speech/diphone_voice.h"
#include "speech/speech.h"
#include "speech/synth.h"
#include "speech/transcription.h"
#include "percentile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 11025;

std::string captureFile;
long collected = 0;
int keyWriter = -1;  // the keyboard the speech listens to

size_t sizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

// The first sounding byte after `from` in the capture, or -1.
long firstSounding(size_t from) {
  std::ifstream in(captureFile, std::ios::binary);
  in.seekg(std::streamoff(from));
  long offset = 0;
  for (int c; (c = in.get()) != EOF; ++offset)
    if (std::abs(c - 128) > 4) return offset;
  return -1;
}

// The sink writes a burst from the moment it starts; byte k sounds k / rate later.
double firstAudioMs(const std::string& text) {
  size_t from = sizeOf(captureFile);
  std::atomic<bool> grew{false};
  Clock::time_point start = Clock::now(), burst;
  std::thread watch([&] {
    while (sizeOf(captureFile) <= from && Clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    burst = Clock::now();
    grew = true;
    while (firstSounding(from) < 0 && Clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ssize_t sent = write(keyWriter, " ", 1);  // heard: the rest is cut as by a key
    (void)sent;
  });
  speakText(text);
  watch.join();
  while (keyPressed()) readKey();
  // The sink ends the 10 ms it was playing when the key came; the next run
  // must not start behind it.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  long k = firstSounding(from);
  if (!grew || k < 0) return -1;
  return std::chrono::duration<double, std::milli>(burst - start).count() + 1000.0 * double(k) / kRate;
}

void count(const uint8_t*, size_t n) { collected += long(n); }

void timeToFirstAudio() {
  const std::string question = utf8ToAnsi("Informe hora de início (hh:mm:ss):");
  std::printf("measuring the time to first audio of the recorder's question, 20 runs...\n");
  firstAudioMs(question);  // opens the sound output
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) ms.push_back(firstAudioMs(question));
  std::printf("time to first audio (20 runs): median %.1f ms, max %.1f ms (goal <= 20 ms)\n",
              percentile(ms, 0.5), percentile(ms, 1.0));
}

void realTimeFactor(const char* sentencesFile) {
  std::ifstream in(sentencesFile);
  std::vector<std::string> sentences;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) sentences.push_back(utf8ToAnsi(line));
  std::printf("measuring the recorded voice over %zu sentences, 10 rounds...\n", sentences.size());
  diphoneSetPlayer(count);
  collected = 0;
  Clock::time_point start = Clock::now();
  for (int round = 0; round < 10; ++round)
    for (const std::string& s : sentences) diphoneSpeak(transcribeForRecordedVoice(s));
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  diphoneSetPlayer(nullptr);
  double audio = double(collected) / kRate;
  std::printf("recorded voice, in-process, the voice already open: transcription and unit assembly of %.1f s of "
              "audio took %.3f s (wall), real-time factor %.5f (%.0fx faster than real time); not counted: "
              "opening, playing\n",
              audio, seconds, seconds / audio, audio / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: speech_bench DATA_ROOT SENTENCES\n");
    return 2;
  }
  char folder[] = "/tmp/speech_bench_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  captureFile = std::string(folder) + "/audio.raw";
  setenv("OUVINO_DRIVE_C", argv[1], 1);
  setenv("XDG_CONFIG_HOME", folder, 1);
  setenv("OUVINO_AUDIO", ("capture:" + captureFile).c_str(), 1);
  setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it is measured, even into a pipe
  consoleSetBackend(&headlessConsoleBackend);
  // Keys come from a terminal of the bench's own (the console listens to a
  // terminal while it speaks): only the bench's, which end a question once heard.
  int terminal = -1;
  if (openpty(&keyWriter, &terminal, nullptr, nullptr, nullptr) != 0) return 1;
  keyInputUseDescriptor(terminal);
  initSpeech(0, "");
  timeToFirstAudio();
  realTimeFactor(argv[2]);
  std::system((std::string("rm -rf ") + folder).c_str());
  return 0;
}
