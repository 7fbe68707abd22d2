// What the built-in voice's data tools share: espeak-ng speech captured with
// its phoneme events, and the recordings' own form (8-bit unsigned mono at
// 11025 samples per second): conversion, trimming, level and the wave file.
// Stateless but for espeak-ng itself; nothing here belongs to the program.
#pragma once

#include <string>
#include <vector>

namespace recorded {

constexpr int kRate = 11025;

struct PhonemeEvent {
  std::string name;  // espeak-ng's phoneme mnemonic
  int sample;        // where it starts, at espeak-ng's rate
};

struct Speech {
  std::vector<short> wave;  // at espeakRate()
  std::vector<PhonemeEvent> events;
};

// Starts espeak-ng with the project's source voice (phoneme events on) at
// this rate (words per minute); false when the voice is not there.
bool startEspeak(int wordsPerMinute);
int espeakRate();
void setEspeakSpeed(int wordsPerMinute);
// Speaks UTF-8 text, or espeak-ng phoneme mnemonics when `phonemes`; the
// speech ends in the pause of a sentence end.  The same texts said in the
// same order give the same samples in any run.
Speech say(const std::string& utf8, bool phonemes);
void stopEspeak();

// espeak-ng's samples at 11025 Hz.
std::vector<float> toRecordingRate(const std::vector<short>& wave);
// The part of x between the first and the last sample louder than
// `threshold` (of full scale), widened by `margin` samples on each side.
std::vector<float> trimSilence(const std::vector<float>& x, double threshold, int margin);
// Raised-cosine fades over the first and the last `samples` of x, so that
// the sound starts and stops without a click.
void fadeEnds(std::vector<float>& x, int samples);
// Scales x so that its peak is `peak` of full scale (silence stays silent).
void normalizePeak(std::vector<float>& x, double peak);
// 8-bit unsigned samples (128 is silence), clipped.
std::vector<unsigned char> toUnsigned8(const std::vector<float>& x);
// A 44-byte-header RIFF/WAVE file of 8-bit mono samples at 11025 Hz.
bool writeWave(const std::string& path, const std::vector<unsigned char>& samples);

}  // namespace recorded
