// The start lead of a MIDI file played through MCI: from the "play" to its
// first sounding sample at the capture sink, the synthesizer already open
// (its renderer streams silence to the sink).  The sink writes each 10 ms
// as it takes it to play, so a sample k bytes into a write sounds k / 4 /
// 44100 s after the write is seen.  20 plays of a one-note file from its
// start; between them the sink is let fall silent again.
//
//   midi_lead_bench
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/media/mci.h"
#include "percentile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBytesPerSecond = 44100.0 * 4;
std::string sinkFile;

size_t sizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

std::vector<int16_t> samples(size_t from, size_t to) {
  std::vector<int16_t> s((to - from) / 2);
  std::ifstream in(sinkFile, std::ios::binary);
  in.seekg(std::streamoff(from));
  in.read(reinterpret_cast<char*>(s.data()), std::streamsize(s.size() * 2));
  return s;
}

// The synthesizer dithers its silence by a step or two.
long firstSounding(size_t from, size_t to) {
  std::vector<int16_t> s = samples(from, to);
  for (size_t i = 0; i < s.size(); ++i)
    if (std::abs(s[i]) > 8) return long(i * 2);
  return -1;
}

// One General MIDI piano note at the first tick, a beat long.
void writeOneNote(const std::string& path) {
  const unsigned char track[] = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  std::ofstream out(path, std::ios::binary);
  const unsigned char header[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                  'M', 'T', 'r', 'k', 0, 0, 0, sizeof track};
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(track), sizeof track);
}

bool waitFor(bool (*done)(), int seconds) {
  Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  while (!done())
    if (Clock::now() > end) return false;
    else std::this_thread::sleep_for(std::chrono::microseconds(100));
  return true;
}

// The last 100 ms the sink wrote hold no sound.
bool sinkQuiet() {
  size_t size = sizeOf(sinkFile), span = size_t(kBytesPerSecond / 10);
  return size >= span && firstSounding(size - span, size) < 0;
}

double leadMs() {
  size_t seen = sizeOf(sinkFile);
  Clock::time_point start = Clock::now();
  mciCommand("play nota from 0");
  while (Clock::now() - start < std::chrono::seconds(5)) {
    size_t size = sizeOf(sinkFile);
    Clock::time_point at = Clock::now();
    if (size > seen) {
      long k = firstSounding(seen, size);
      if (k >= 0) return std::chrono::duration<double, std::milli>(at - start).count() + 1000.0 * double(k) / kBytesPerSecond;
      seen = size;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return -1;
}

}  // namespace

int main() {
  char folder[] = "/tmp/midi_lead.XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::string song = std::string(folder) + "/nota.mid";
  writeOneNote(song);
  setenv("OUVINO_AUDIO", ("capture:" + std::string(folder) + "/sink").c_str(), 1);
  sinkFile = std::string(folder) + "/sink.midi";
  std::printf("measuring the start lead of a MIDI file through MCI, 20 plays...\n");
  if (mciCommand("open \"" + song + "\" alias nota").empty() || !waitFor(sinkQuiet, 10)) {
    std::printf("the MIDI file did not open or the sink did not run\n");
    return 1;
  }
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) {
    double lead = leadMs();
    mciCommand("stop nota");
    if (lead < 0 || !waitFor(sinkQuiet, 10)) {
      std::printf("play %d: no sound within 5 s\n", i + 1);
      return 1;
    }
    ms.push_back(lead);
  }
  mciCommand("close all");
  std::printf("MIDI start lead (20 plays): median %.1f ms, max %.1f ms\n", percentile(ms, 0.5), percentile(ms, 1));
  std::string remove = std::string("rm -rf ") + folder;
  return std::system(remove.c_str()) == 0 ? 0 : 1;
}
