// Unit names read as phonemes; carriers said by espeak-ng and cut.
#include "recorded_voice_units.h"

#include <algorithm>
#include <cmath>
#include <espeak-ng/speak_lib.h>
#include <map>

#include "recorded_audio.h"

namespace units {

namespace {

constexpr double kEndLevel = 0.06;       // of the loudest: where a unit's sound ends
constexpr double kQuiet = 150;           // RMS on the 16-bit scale: below an 8-bit step
constexpr int kEndMargin = 33;           // 3 ms kept after it
constexpr int kFadeIn = 11;              // 1 ms: no click, the onset kept
constexpr int kFadeOut = 44;             // 4 ms
constexpr int kClosure = 330;            // 30 ms of silence before a voiceless stop

// Longest first, so that "TCH" is not read as "T" and "LH" not as "L".
const char* const kOnsets[] = {"TCH", "DJ", "NH", "LH", "RR", "KW", "GW", "KS", "P", "B", "T", "D",
                               "K",   "G",  "F",  "V",  "S",  "Z",  "X",  "J",  "M", "N", "L", "R"};
const char* const kVowels[] = {"EH", "OH", "A", "E", "I", "O", "U", "@"};
const char* const kGlides[] = {"Y", "W"};
const char* const kCodas[] = {"R", "S", "Z"};

const std::map<std::string, std::string> kConsonantPhonemes = {
    {"P", "p"},  {"B", "b"},  {"T", "t"},   {"D", "d"},  {"K", "k"},  {"G", "g"},   {"F", "f"},   {"V", "v"},
    {"S", "s"},  {"Z", "z"},  {"X", "S"},   {"J", "Z"},  {"M", "m"},  {"N", "n"},   {"NH", "n^"}, {"LH", "l^"},
    {"L", "l"},  {"R", "*"},  {"RR", "x"},  {"TCH", "tS"}, {"DJ", "dZ"}, {"KW", "kw"}, {"GW", "gw"}, {"KS", "ks"}};
const std::map<std::string, std::string> kOralVowels = {{"A", "a"}, {"E", "e"}, {"EH", "E"}, {"I", "i"},
                                                        {"O", "o"}, {"OH", "O"}, {"U", "u"}, {"@", "&"}};
const std::map<std::string, std::string> kNasalVowels = {{"A", "&~"}, {"E", "e~"}, {"EH", "e~"}, {"I", "i~"},
                                                         {"O", "o~"}, {"OH", "o~"}, {"U", "u~"}, {"@", "&~"}};

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Takes the first of `options` that `rest` begins with.
template <size_t N>
std::string take(std::string& rest, const char* const (&options)[N]) {
  for (const char* option : options) {
    std::string o = option;
    if (rest.compare(0, o.size(), o) == 0) {
      rest.erase(0, o.size());
      return o;
    }
  }
  return "";
}

bool voicelessStop(const std::string& onset) {
  return onset == "P" || onset == "T" || onset == "K" || onset == "TCH" || onset == "KW" || onset == "KS";
}

bool clusterOnset(const std::string& onset) {
  return onset.size() == 1 && std::string("PBTDKGFV").find(onset) != std::string::npos;
}

// The carrier: what espeak-ng says, and how many of its phoneme events come
// before and after the unit.  A consonant has "a" before it, so that it
// starts as it does inside a word; a vowel is said from silence, as a
// word's first vowel is.  A syllable is said stressed and followed by "ta",
// whose closure ends its vowel cleanly.
struct Carrier {
  std::string phonemes;
  int before = 0, after = 0;
};

std::string nucleusPhonemes(const Parts& p) {
  bool nasal = !p.nasal.empty();
  if (nasal && p.vowel == "A" && p.glide == "W") return "&U~";  // "ão"
  std::string out = p.vowel.empty() ? "" : (nasal ? kNasalVowels : kOralVowels).at(p.vowel);
  const bool reduced = p.vowel.empty();  // a glide alone is the unstressed i or u
  if (p.glide == "Y") out += nasal ? "j" : reduced ? "y" : "I";
  if (p.glide == "W") out += nasal ? "w" : "U";
  if (nasal && p.glide.empty()) out += "N";
  if (!p.coda.empty()) out += p.coda == "R" ? "r" : kConsonantPhonemes.at(p.coda);
  return out;
}

Carrier carrierFor(const Parts& p) {
  if (p.murmur) return {"a'ana", 2, 1};
  if (p.vowel.empty() && p.glide.empty()) {
    const std::string c = kConsonantPhonemes.at(p.onset);
    // The consonants said alone: a syllable's last s, z or r, or the first
    // of a cluster ("pr", "bl").
    if (p.onset == "S") return {"a'pas", 3, 0};
    if (p.onset == "Z") return {"a'pazma", 3, 2};
    if (p.onset == "R") return {"a'par", 3, 0};
    if (clusterOnset(p.onset)) return {"a'" + c + "Ra", 1, 2};
    return {"a'" + c + "a", 1, 1};
  }
  const std::string nucleus = nucleusPhonemes(p);
  // The unstressed final vowels ("casa", "leite", "muito") end a word.
  if (p.vowel == "@" || p.vowel.empty()) {
    if (p.onset.empty()) return {nucleus + "'ta", 0, 2};
    return {"'ta" + kConsonantPhonemes.at(p.onset) + nucleus, 2, 0};
  }
  if (p.onset.empty() && !p.glide.empty()) return {"a'l" + nucleus + "ta", 2, 2};
  if (p.onset.empty()) return {"'" + nucleus + "ta", 0, 2};
  return {"a'" + kConsonantPhonemes.at(p.onset) + nucleus + "ta", 1, 2};
}

std::vector<recorded::PhonemeEvent> soundingEvents(const std::vector<recorded::PhonemeEvent>& events) {
  std::vector<recorded::PhonemeEvent> out;
  for (const auto& e : events)
    if (!e.name.empty() && e.name[0] != '_' && e.name[0] != ';') out.push_back(e);
  return out;
}

// Where espeak-ng's sound ends after `from`: its pause, and 10 ms of the
// decay (what follows in the pause is no part of a word).
long pauseAfter(const recorded::Speech& speech, long from) {
  for (const auto& e : speech.events)
    if (e.sample > from && !e.name.empty() && e.name[0] == '_')
      return std::min(long(speech.wave.size()), long(e.sample) + recorded::espeakRate() / 100);
  return long(speech.wave.size());
}

// The unit's span in the carrier, in espeak-ng's samples; false when
// espeak-ng said fewer phonemes than the carrier's sides hold.
bool unitSpan(const Carrier& c, const recorded::Speech& speech, long& from, long& to) {
  std::vector<recorded::PhonemeEvent> events = soundingEvents(speech.events);
  int count = int(events.size());
  if (count < c.before + c.after + 1) return false;
  from = events[size_t(c.before)].sample;
  to = c.after > 0 ? events[size_t(count - c.after)].sample : pauseAfter(speech, events.back().sample);
  return from < to;
}

long atRecordingRate(long espeakSample) {
  return std::lround(double(espeakSample) * recorded::kRate / recorded::espeakRate());
}

// The end of the sound: the closure of the carrier's "ta", or the faint
// tail of its pause, is not part of the unit.  The sound ends with the
// last 5 ms that stay within 24 dB of the unit's loudest and above what
// 8 bits can tell from silence.
void trimEnd(std::vector<float>& x) {
  const size_t frame = 55;
  std::vector<double> level;
  for (size_t at = 0; at + frame <= x.size(); at += frame) {
    double sum = 0;
    for (size_t i = at; i < at + frame; ++i) sum += double(x[i]) * x[i];
    level.push_back(sum / frame);
  }
  if (level.empty()) return;
  const double floor = std::max(kEndLevel * kEndLevel * *std::max_element(level.begin(), level.end()),
                                kQuiet * kQuiet);
  size_t last = level.size();
  while (last > 0 && level[last - 1] < floor) --last;
  x.resize(std::min(x.size(), last * frame + kEndMargin));
}

// A diphthong follows the shortened syllable its vowel began ("pai": "$PA"
// then "$AY"): it starts where its vowel has reached full sound, so that
// the vowel goes on without a dip.
void skipAttack(std::vector<float>& x) {
  const size_t frame = 110;  // 10 ms
  std::vector<double> level;
  for (size_t at = 0; at + frame <= x.size(); at += frame) {
    double sum = 0;
    for (size_t i = at; i < at + frame; ++i) sum += double(x[i]) * x[i];
    level.push_back(sum);
  }
  if (level.empty()) return;
  double top = *std::max_element(level.begin(), level.end());
  size_t first = size_t(std::find_if(level.begin(), level.end(), [top](double l) { return l >= 0.5 * top; }) - level.begin());
  x.erase(x.begin(), x.begin() + long(first * frame));
}

void fade(std::vector<float>& x) {
  long n = long(x.size());
  for (long i = 0; i < std::min(long(kFadeIn), n); ++i) x[size_t(i)] *= float(i) / kFadeIn;
  for (long i = 0; i < std::min(long(kFadeOut), n); ++i) x[size_t(n - 1 - i)] *= float(i) / kFadeOut;
}

}  // namespace

bool parseName(const std::string& name, Parts& p) {
  p = Parts();
  if (name.size() < 2 || name[0] != '$') return false;
  std::string rest = name.substr(1);
  if (rest == "NN") return p.murmur = true;
  for (const char* nasal : {"CIRC", "TIL"})
    if (endsWith(rest, nasal)) {
      p.nasal = nasal;
      rest.erase(rest.size() - p.nasal.size());
    }
  p.onset = take(rest, kOnsets);
  // "kw" and "gw" with nothing after them are the unstressed final "co" and
  // "go" ("pouco", "logo"): k or g and the reduced u.
  if (rest.empty() && (p.onset == "KW" || p.onset == "GW")) {
    p.onset.pop_back();
    rest = "W";
  }
  p.vowel = take(rest, kVowels);
  p.glide = take(rest, kGlides);
  if (p.glide.empty() && p.nasal.empty() && !p.vowel.empty() && p.onset.empty()) p.coda = take(rest, kCodas);
  const bool lone = p.vowel.empty() && p.glide.empty();
  return rest.empty() && !(lone && (p.onset.empty() || !p.nasal.empty()));
}

std::vector<std::string> fallbackPieces() {
  std::vector<std::string> pieces = {"$NN", "$Y", "$W"};
  for (const char* vowel : kVowels) {
    pieces.push_back(std::string("$") + vowel);
    pieces.push_back(std::string("$") + vowel + "CIRC");
  }
  for (const char* onset : kOnsets) pieces.push_back(std::string("$") + onset);
  return pieces;
}

bool startEspeak() {
  if (!recorded::startEspeak(kWordsPerMinute)) return false;
  espeak_SetParameter(espeakRANGE, 0, 0);  // monotone: units meet on one pitch
  return true;
}

std::vector<float> makeUnit(const std::string& name) {
  Parts parts;
  if (!parseName(name, parts)) return {};
  Carrier carrier = carrierFor(parts);
  recorded::Speech speech = recorded::say("[[" + carrier.phonemes + "]]", true);
  long from = 0, to = 0;
  if (!unitSpan(carrier, speech, from, to)) return {};
  std::vector<float> wave = recorded::toRecordingRate(speech.wave);
  long a = atRecordingRate(from), b = std::min(long(wave.size()), atRecordingRate(to));
  if (a >= b) return {};
  std::vector<float> unit(wave.begin() + a, wave.begin() + b);
  trimEnd(unit);
  if (parts.onset.empty() && !parts.glide.empty() && !parts.vowel.empty()) skipAttack(unit);
  fade(unit);
  if (voicelessStop(parts.onset)) unit.insert(unit.begin(), kClosure, 0.0f);
  return unit;
}

}  // namespace units
