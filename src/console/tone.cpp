// The console's signal sounds: the looping square-wave tone and the system
// beep, on the audio facility's signal output (so they never cut speech
// short).  Owns whether a tone is sounding; every start, stop and beep is
// also told to the speech log.  Must not touch the grid or the keys.
#include "console/tone.h"

#include <string>

#include "platform/audio/audio.h"
#include "base/speech_log.h"
#include "audio/wave_output.h"

namespace {

constexpr unsigned kRate = 11025;
constexpr unsigned kBeepFrequency = 800;
constexpr size_t kBeepSamples = kRate / 10;  // 100 ms
const AudioFormat kToneFormat{static_cast<int>(kRate), 1, 8};

bool toneSounding = false;

// Plays the samples of a wave image on the signal output, replacing what
// sounds there; when nothing can play the sound is only logged.
void play(const std::vector<uint8_t>& wave, size_t samples, bool loop) {
  audioStop(AudioStream::Signal);
  if (audioOpen(AudioStream::Signal, kToneFormat, nullptr))
    audioQueue(AudioStream::Signal, wave.data() + kWaveHeaderBytes, samples, loop);
}

}  // namespace

// Period k starts at sample (k * 11025) div f and runs to the next start:
// its first half (of 11025 div f) low, the rest high.  The data ends with
// the last period that fits in a second; its last sample is the middle level.
std::vector<uint8_t> toneWave(unsigned frequency) {
  if (frequency == 0) return {};
  const uint64_t period = kRate / frequency;
  std::vector<uint8_t> samples;
  for (uint64_t k = 0, start = 0; start + period <= kRate; start = ++k * kRate / frequency) {
    uint64_t next = (k + 1) * kRate / frequency;
    samples.insert(samples.end(), period / 2, 96);
    samples.insert(samples.end(), next - start - period / 2, 160);
  }
  samples.back() = 128;
  std::vector<uint8_t> wave(kWaveHeaderBytes);
  waveWriteHeader(wave.data(), static_cast<uint32_t>(samples.size()), kRate, 1, 8);
  wave.insert(wave.end(), samples.begin(), samples.end());
  return wave;
}

void startTone(unsigned frequency) {
  stopTone();
  speechLog("tone", std::to_string(frequency));
  std::vector<uint8_t> wave = toneWave(frequency);
  if (wave.empty()) return;
  toneSounding = true;
  play(wave, wave.size() - kWaveHeaderBytes, true);
}

void stopTone() {
  if (!toneSounding) return;
  toneSounding = false;
  audioStop(AudioStream::Signal);
  speechLog("tone", "off");
}

// The system beep, as Windows plays it: it takes the place of a tone.
void messageBeep() {
  speechLog("bell", "");
  std::vector<uint8_t> wave = toneWave(kBeepFrequency);
  wave[kWaveHeaderBytes + kBeepSamples - 1] = 128;
  play(wave, kBeepSamples, false);
}
