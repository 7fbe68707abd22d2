// espeak-ng captured synchronously into memory; the recordings' conversions.
#include "recorded_audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "audio_features.h"
#include "espeak_noise.h"
#include "espeak_source.h"

namespace recorded {

namespace {

// Filled by collect while say runs; say clears it first and returns a copy.
Speech gSpeech;
// espeak-ng's sample rate as source::startEspeak reports it; zero or less means espeak-ng did not
// start, and toRecordingRate resamples from this rate.
int gEspeakRate = 0;

// espeak-ng's synthesis callback: it appends the n samples when a buffer comes, and keeps each
// phoneme event with its sample position until the list terminator. Returning 0 lets synthesis go
// on.
int collect(short* wav, int n, espeak_EVENT* e) {
  if (wav) gSpeech.wave.insert(gSpeech.wave.end(), wav, wav + n);
  for (; e && e->type != espeakEVENT_LIST_TERMINATED; ++e)
    if (e->type == espeakEVENT_PHONEME) gSpeech.events.push_back({e->id.string, e->sample});
  return 0;
}

// Little-endian, as RIFF needs: 11025 (0x2B11) is stored as 0x11 then 0x2B.
void put16(unsigned char* at, unsigned value) {
  at[0] = value & 0xFF;
  at[1] = (value >> 8) & 0xFF;
}

void put32(unsigned char* at, uint32_t value) {
  put16(at, value & 0xFFFF);
  put16(at + 2, value >> 16);
}

}  // namespace

// The callback and speed are set only after espeak-ng has started with a positive rate; on failure
// nothing is installed.
bool startEspeak(int wordsPerMinute) {
  gEspeakRate = source::startEspeak(espeakINITIALIZE_PHONEME_EVENTS);
  if (gEspeakRate <= 0) return false;
  espeak_SetSynthCallback(collect);
  setEspeakSpeed(wordsPerMinute);
  return true;
}

int espeakRate() { return gEspeakRate; }

void setEspeakSpeed(int wordsPerMinute) { espeak_SetParameter(espeakRATE, wordsPerMinute, 0); }

Speech say(const std::string& utf8, bool phonemes) {
  gSpeech = Speech();
  // Every text starts espeak-ng's noise from the same seed, so that a
  // run's output depends neither on the texts said before nor on the time.
  source::seedNoise(1);
  // Without the pause at the end espeak-ng stops at the last full buffer and
  // the end of the speech (a final consonant, a vowel's decay) is lost.
  int flags = espeakCHARS_UTF8 | espeakENDPAUSE | (phonemes ? espeakPHONEMES : 0);
  // The length counts the terminating NUL. espeak_Synchronize blocks until every callback has run,
  // so gSpeech is complete when returned.
  espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
  espeak_Synchronize();
  return gSpeech;
}

void stopEspeak() { espeak_Terminate(); }

std::vector<float> toRecordingRate(const std::vector<short>& wave) {
  return feat::resample(wave, gEspeakRate, kRate);
}

// For example, with threshold 0.01 the limit is about 328. If loud samples run from 100 to 799 of
// 1000 and margin is 50, the result is samples 50 to 849. If nothing is loud, the result is empty.
std::vector<float> trimSilence(const std::vector<float>& x, double threshold, int margin) {
  const float limit = float(threshold * 32768);
  auto loud = [limit](float v) { return std::fabs(v) > limit; };
  auto first = std::find_if(x.begin(), x.end(), loud);
  if (first == x.end()) return {};
  auto last = std::find_if(x.rbegin(), x.rend(), loud).base();
  long from = std::max(0L, long(first - x.begin()) - margin);
  long to = std::min(long(x.size()), long(last - x.begin()) + margin);
  return std::vector<float>(x.begin() + from, x.begin() + to);
}

// n is capped at half the length so the two fades never overlap. With n=4 the gains are 0, 0.146,
// 0.5 and 0.854.
void fadeEnds(std::vector<float>& x, int samples) {
  long n = std::min(long(samples), long(x.size()) / 2);
  for (long i = 0; i < n; ++i) {
    float gain = float(0.5 - 0.5 * std::cos(M_PI * double(i) / double(n)));
    x[size_t(i)] *= gain;
    x[x.size() - 1 - size_t(i)] *= gain;
  }
}

// A peak under 1 on the 16-bit scale is left alone, so near-silence is not blown up. For a peak of
// 0.9 and a top of 16384, the gain is about 1.8.
void normalizePeak(std::vector<float>& x, double peak) {
  float top = 0;
  for (float v : x) top = std::max(top, std::fabs(v));
  if (top < 1) return;
  float gain = float(peak * 32767 / top);
  for (float& v : x) v *= gain;
}

// -32768 maps to 0, and 32767 rounds to 256, which is clipped to 255.
std::vector<unsigned char> toUnsigned8(const std::vector<float>& x) {
  std::vector<unsigned char> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<unsigned char>(std::clamp(std::lround(x[i] / 256.0) + 128, 0L, 255L));
  return out;
}

bool writeWave(const std::string& path, const std::vector<unsigned char>& samples) {
  unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                              16, 0, 0, 0, 1, 0, 1, 0};
  // The RIFF size counts the 36 header bytes after this field plus the data. The preset bytes give
  // a 16-byte PCM format chunk with one channel.
  put32(header + 4, uint32_t(samples.size() + 36));
  put32(header + 24, kRate);
  // The byte rate equals the sample rate at one byte per mono sample; block align is 1 and there
  // are 8 bits per sample.
  put32(header + 28, kRate);
  put16(header + 32, 1);
  put16(header + 34, 8);
  std::copy_n("data", 4, header + 36);
  put32(header + 40, uint32_t(samples.size()));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(header, 1, 44, f) == 44 &&
            std::fwrite(samples.data(), 1, samples.size(), f) == samples.size();
  // The fclose result counts too, since buffered write errors can show up only on close.
  return std::fclose(f) == 0 && ok;
}

}  // namespace recorded
