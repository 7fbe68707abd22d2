// The Portuguese engine against espeak-ng (pt-BR), each measured the same
// way, their runs alternated, medians:
//  (1) whole processes, the open included: brisa_say against espeak-ng
//      --stdout saying the recorder's first question and the 110-word
//      paragraph; time from the start of the process to its first sounding
//      sample (heard when its bytes have arrived and the audio before it has
//      played), CPU, peak memory, and the real-time factor over the whole
//      process (seconds of audio per second of the process's wall time),
//      each process started under time(1); beside them, when the first
//      samples arrived and how much quiet audio came before the first
//      sounding one (an engine's own lead-in, which no speed-up shortens);
//  (2) in-process: the time to open each engine, then the real-time factor
//      of the paragraph with the engine open (samples to a file or a callback);
//  (3) Brisa's time to first audio in-process, from brisaSpeak to the first
//      sounding sample at the capture sink, the sound output already open.
//
//   brisa_bench VOICE_FOLDER [RUNS]     (the folder of br4 and the portug.* files)
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "console/backend.h"
#include "base/codepage.h"
#include "console/terminal/terminal_input.h"
#include "tts/brisa.h"
#include "tts/mbrola_driver.h"
#include "audio/wave_output.h"
#include "percentile.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kParagraph =
    "O gravador de programas foi feito para quem ouve a tela. Ele pergunta a hora de começar e a hora de "
    "terminar, o endereço da rádio e o nome do arquivo, e depois espera sozinho, sem precisar de ninguém. "
    "Quando chega a hora marcada, ele liga a gravação e avisa com um bipe curto. Quando a hora de terminar "
    "chega, ele para tudo com cuidado, para que o arquivo fique inteiro e possa ser ouvido mais tarde. "
    "Enquanto isso, o computador continua livre para outras tarefas, e a voz do programa fala cada pergunta "
    "com calma, repetindo o que foi digitado, letra por letra, para que nenhum erro passe sem ser notado.";
const char* const kQuestion = "Informe hora de início (hh:mm:ss):";
constexpr int kLoud = 300;  // a sample louder than this is sounding

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

size_t sizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

uint32_t le32(const std::string& b, size_t at) {
  return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// --- whole processes ------------------------------------------------------

struct ProcessRun {
  double firstMs = -1, cpuMs = 0, rssMb = 0, audioSeconds = 0, wallSeconds = 0, leadMs = 0, outMs = 0;
  int exitCode = -1;
};

struct Chunk {
  size_t end;  // bytes received up to the end of this chunk
  Clock::time_point at;
};

// When the first sounding sample of the wave `bytes` is heard: once its
// chunk has arrived, and not before the audio ahead of it has played from
// the arrival of the first samples.
// lead: the audio ahead of it (ms); out: when the first samples arrived.
double firstHeardMs(const std::string& bytes, const std::vector<Chunk>& chunks, Clock::time_point start, double& leadMs,
                    double& outMs) {
  if (bytes.size() < 46) return -1;
  double rate = le32(bytes, 24);
  for (size_t at = 44; at + 1 < bytes.size(); at += 2) {
    if (std::abs(int16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8)) <= kLoud) continue;
    auto arrived = [&](size_t byte) {
      return std::find_if(chunks.begin(), chunks.end(), [&](const Chunk& c) { return c.end > byte; })->at;
    };
    leadMs = 1000.0 * double(at - 44) / 2 / rate;
    outMs = msBetween(start, arrived(44));
    return std::max(msBetween(start, arrived(at + 1)), outMs + leadMs);
  }
  return -1;
}

// Runs `command` with its standard output read here as it comes.  It runs
// under time(1), whose peak memory is of that process alone: the kernel's
// figure for a process started from this one counts this one's memory too.
bool runProcess(const std::vector<std::string>& command, ProcessRun& run) {
  const std::string peakFile = "/tmp/brisa_bench_peak";
  std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
  args.insert(args.end(), command.begin(), command.end());
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Clock::time_point start = Clock::now();
  pid_t pid;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string bytes;
  std::vector<Chunk> chunks;
  char buffer[65536];
  for (ssize_t n; spawned == 0 && (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, size_t(n));
    chunks.push_back({bytes.size(), Clock::now()});
  }
  close(fds[0]);
  if (spawned != 0) return false;
  int status = 0;
  struct rusage use;
  wait4(pid, &status, 0, &use);
  run.wallSeconds = secondsSince(start);
  run.cpuMs = 1000.0 * double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1000.0;
  std::ifstream peak(peakFile);  // the figure is its last line
  long peakKb = 0;
  for (std::string line; std::getline(peak, line);) peakKb = std::atol(line.c_str());
  run.rssMb = double(peakKb) / 1024.0;
  // The engine rewrites its header when it closes the file; on a pipe the
  // new header lands after the samples.
  if (bytes.size() >= 88 && bytes.compare(bytes.size() - 44, 4, "RIFF") == 0) bytes.resize(bytes.size() - 44);
  run.firstMs = firstHeardMs(bytes, chunks, start, run.leadMs, run.outMs);
  run.audioSeconds = bytes.size() > 44 ? double(bytes.size() - 44) / 2 / le32(bytes, 24) : 0;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run.exitCode == 0 && run.firstMs >= 0;
}

struct ProcessFigures {
  std::vector<double> first, cpu, rss, factor, out, lead, audio;
  void add(const ProcessRun& r) {
    first.push_back(r.firstMs);
    out.push_back(r.outMs);
    lead.push_back(r.leadMs);
    cpu.push_back(r.cpuMs);
    rss.push_back(r.rssMb);
    factor.push_back(r.audioSeconds / r.wallSeconds);
    audio.push_back(r.audioSeconds);
  }
};

void printProcesses(const char* what, const char* name, const ProcessFigures& f) {
  double seconds = percentile(f.audio, 0.5);
  std::printf("  %-10s %-9s %.1f s of speech  first sample %6.1f ms  CPU %6.1f ms (%.2f ms a second of speech)  peak "
              "memory %5.1f MB  real-time factor %5.1fx  (samples out at %.1f ms, %.1f ms of quiet audio ahead)\n",
              what, name, seconds, percentile(f.first, 0.5), percentile(f.cpu, 0.5),
              seconds > 0 ? percentile(f.cpu, 0.5) / seconds : 0.0, percentile(f.rss, 0.5), percentile(f.factor, 0.5),
              percentile(f.out, 0.5), percentile(f.lead, 0.5));
}

// What a process of brisa_say costs before the engine does anything: the
// start with the libraries the runtime links (it stops at its usage line).
void processStart(int runs) {
  std::vector<double> wall, cpu, rss;
  for (int i = 0; i < runs; ++i) {
    ProcessRun r;
    runProcess({BRISA_SAY}, r);
    if (r.exitCode != 2) return;
    wall.push_back(r.wallSeconds * 1000);
    cpu.push_back(r.cpuMs);
    rss.push_back(r.rssMb);
  }
  std::printf("  of which   the start of a brisa_say process with its libraries, nothing opened: %.1f ms, CPU %.1f ms, "
              "peak memory %.1f MB\n", percentile(wall, 0.5), percentile(cpu, 0.5), percentile(rss, 0.5));
}

bool wholeProcesses(const std::string& folder, int runs) {
  std::printf("whole processes, open included (%d alternated runs each, medians):\n", runs);
  for (const char* text : {kQuestion, kParagraph}) {
    std::vector<std::string> brisa = {BRISA_SAY, folder, text};
    std::vector<std::string> espeak = {"/usr/bin/espeak-ng", "-v", "pt-BR", "--stdout", text};
    ProcessFigures b, e;
    for (int i = 0; i < runs; ++i) {
      ProcessRun rb, re;
      bool brisaFirst = i % 2 == 0;
      if (brisaFirst && !runProcess(brisa, rb)) return false;
      if (!runProcess(espeak, re)) return false;
      if (!brisaFirst && !runProcess(brisa, rb)) return false;
      b.add(rb);
      e.add(re);
    }
    const char* what = text == kQuestion ? "question" : "paragraph";
    printProcesses(what, "Brisa", b);
    printProcesses(what, "espeak-ng", e);
    std::fflush(stdout);
  }
  processStart(runs);
  std::fflush(stdout);
  return true;
}

// --- in-process ---------------------------------------------------------

bool openBrisa(const std::string& folder) {
  return brisaOpen(folder + "/br4", folder + "/portug.nrl", folder + "/portug.exc", folder + "/portug.abr",
                   folder + "/portug.pro", folder + "/portug.dfn");
}

const char* const kBrisaFile = "/tmp/brisa_bench.wav";

double processCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Wall and CPU seconds of one call (CPU of the whole process: espeak-ng
// works in a thread of its own too).
struct Cost {
  std::vector<double> wall, cpu;
  template <typename Work> void measure(Work work) {
    Clock::time_point start = Clock::now();
    double cpuStart = processCpuSeconds();
    work();
    cpu.push_back(processCpuSeconds() - cpuStart);
    wall.push_back(secondsSince(start));
  }
};

void brisaParagraph(const std::string& text) { brisaSpeak(text); }

long espeakSamples = 0;
int countSamples(short*, int n, espeak_EVENT*) {
  espeakSamples += n;
  return 0;
}

void espeakParagraph(const std::string& utf8) {
  espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
}

bool inProcess(const std::string& folder, int runs) {
  brisaSetOutputFile(kBrisaFile);
  Clock::time_point start = Clock::now();
  bool brisaOpened = openBrisa(folder);
  double brisaOpenMs = secondsSince(start) * 1000;
  start = Clock::now();
  int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, 0);
  bool espeakOpened = rate > 0 && espeak_SetVoiceByName("pt-BR") == EE_OK;
  double espeakOpenMs = secondsSince(start) * 1000;
  if (!brisaOpened || !espeakOpened) return false;
  espeak_SetSynthCallback(countSamples);
  brisaSetFactors(1.0, 1.0);
  std::string ansi = utf8ToAnsi(kParagraph);
  Cost brisa, espeak;
  for (int i = 0; i < runs; ++i) {
    if (i % 2 == 0) brisa.measure([&] { brisaParagraph(ansi); });
    espeak.measure([] { espeakParagraph(kParagraph); });
    if (i % 2 == 1) brisa.measure([&] { brisaParagraph(ansi); });
  }
  brisaClose();
  double brisaAudio = double(sizeOf(kBrisaFile) - kWaveHeaderBytes) / 2 / 16000 / runs;
  double espeakAudio = double(espeakSamples) / rate / runs;
  espeak_Terminate();
  std::remove(kBrisaFile);
  std::printf("in-process (%d alternated runs each, medians):\n", runs);
  std::printf("  open      Brisa %.1f ms  espeak-ng %.1f ms (first open in this process)\n", brisaOpenMs, espeakOpenMs);
  std::printf("  paragraph Brisa %.1f s of audio at %.0fx real time (%.0fx of its CPU time); "
              "espeak-ng %.1f s at %.0fx (%.0fx)\n",
              brisaAudio, brisaAudio / percentile(brisa.wall, 0.5), brisaAudio / percentile(brisa.cpu, 0.5),
              espeakAudio, espeakAudio / percentile(espeak.wall, 0.5), espeakAudio / percentile(espeak.cpu, 0.5));
  std::fflush(stdout);
  return true;
}

// --- time to first audio through the sound output ---------------------

// The first byte pair of the capture after `from` louder than a whisper.
long firstSounding(const std::string& capture, size_t from) {
  std::ifstream in(capture, std::ios::binary);
  in.seekg(std::streamoff(from));
  long offset = 0;
  for (int lo, hi; (lo = in.get()) != EOF && (hi = in.get()) != EOF; offset += 2)
    if (std::abs(int16_t(lo | hi << 8)) > kLoud) return offset;
  return -1;
}

double firstAudioMs(const std::string& capture, const std::string& text) {
  size_t from = sizeOf(capture);
  Clock::time_point start = Clock::now(), burst;
  std::atomic<bool> grew{false};
  std::thread watch([&] {
    while (sizeOf(capture) <= from && secondsSince(start) < 10) std::this_thread::sleep_for(std::chrono::microseconds(200));
    burst = Clock::now();
    grew = true;
  });
  brisaSpeak(text);
  while (brisaIsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  watch.join();
  long k = firstSounding(capture, from);
  if (!grew || k < 0) return -1;
  return msBetween(start, burst) + 1000.0 * double(k) / 32000.0;
}

bool playedFirstAudio(const std::string& folder) {
  std::string capture = "/tmp/brisa_bench_audio.raw";
  setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
  brisaSetOutputFile("");
  if (!openBrisa(folder)) return false;
  brisaSetFactors(1.0, 0.6);
  const std::string question = utf8ToAnsi(kQuestion);
  firstAudioMs(capture, question);  // opens the sound output
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) ms.push_back(firstAudioMs(capture, question));
  std::printf("Brisa in-process, to the sound output: first audio of the question (20 runs) median %.1f ms, max %.1f ms\n",
              percentile(ms, 0.5), percentile(ms, 1.0));
  brisaClose();
  std::remove(capture.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: brisa_bench VOICE_FOLDER [RUNS]\n");
    return 2;
  }
  std::string folder = argv[1];
  int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 21;
  mbrolaSetLibraryName(MBROLA_LIBRARY);
  consoleSetBackend(&headlessConsoleBackend);
  keyInputUseDescriptor(-1);  // no keys: nothing may cut the speech measured
  if (!wholeProcesses(folder, runs)) {
    std::fprintf(stderr, "brisa_bench: a process failed (%s, espeak-ng -v pt-BR)\n", BRISA_SAY);
    return 1;
  }
  if (!inProcess(folder, runs) || !playedFirstAudio(folder)) {
    std::fprintf(stderr, "brisa_bench: an engine did not open with %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
