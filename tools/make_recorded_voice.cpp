// Makes the recorded voice's data in its folder: the rule file and the
// word aliases installed from their sources, and the units: every unit
// name that the rules give the words of a word list (found by the voice
// itself, through its name watcher), and the pieces a missing name falls
// back on, each cut from espeak-ng speaking a carrier, written as the index
// and data files the built-in voice reads.  Owns only its run and the
// folder it writes; the same inputs give the same bytes.
//
//   make_recorded_voice RULES ALIASES WORDS OUT_DIR
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "recorded_audio.h"
#include "recorded_voice_units.h"
#include "speech/diphone_voice.h"
#include "speech/transcription.h"

namespace {

constexpr double kPeak = 0.9;  // of full scale, over the whole voice
constexpr size_t kNameLimit = 8;
constexpr size_t kLiftFrame = 55;     // 5 ms
constexpr double kMaxLift = 2.8;      // 9 dB
constexpr double kLiftTarget = 0.18;  // 15 dB below the loud vowels
constexpr double kSilentLevel = 30;   // RMS on the 16-bit scale: silence

std::set<std::string> gNames;      // the unit names the words asked for
std::set<std::string> gLongNames;  // those the index cannot hold

std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return text;
}

std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return text;
}

void collectName(const std::string& name) {
  if (name[0] == '_') return;  // a recording of the letters folder
  (name.size() > kNameLimit ? gLongNames : gNames).insert(upperAscii(name));
}

void discard(const uint8_t*, size_t) {}

bool readBytes(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  return out.write(bytes.data(), std::streamsize(bytes.size())) && out.flush();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    out.push_back(text.substr(start, end - start));
    if (!out.back().empty() && out.back().back() == '\r') out.back().pop_back();
    start = end + 1;
  }
  return out;
}

// The alias source is written as people spell ("táxi=tácsi|..."); the voice
// looks words up as the transcription holds them, in lower-case letters
// and marks ("ta'xi"), so both sides are stored in that form.  Comments and
// blank lines are left out: the alias file has no comment lines.
std::string installedAliases(const std::string& source) {
  std::string out;
  for (const std::string& line : lines(source)) {
    size_t equals = line.find('=');
    if (line.empty() || line[0] == ';' || equals == std::string::npos) continue;
    std::string alias = line.substr(equals + 1, line.find('|', equals) - equals - 1);
    out += lowerAscii(recordedVoicePreprocess(line.substr(0, equals))) + "=" +
           lowerAscii(recordedVoicePreprocess(alias)) + "\r\n";
  }
  return out;
}

bool installTexts(const std::string& rules, const std::string& aliases, const std::string& folder) {
  std::string ruleText, aliasText;
  return readBytes(rules, ruleText) && readBytes(aliases, aliasText) &&
         writeBytes(folder + "/regras.rgr", ruleText) &&
         writeBytes(folder + "/portug.exc", installedAliases(aliasText));
}

// The voice opens from the folder as the program would, through a
// configuration of this run's own, in a temporary folder, that names it as
// both the letters and the diphone folder.  The voice reads its folders
// only when it opens: the configuration is gone by the time it speaks.
bool openVoiceOn(const std::string& folder) {
  std::string configHome = (std::filesystem::temp_directory_path() / "make_recorded_voice_XXXXXX").string();
  if (!mkdtemp(configHome.data())) return false;
  std::filesystem::create_directories(configHome + "/Ouvino");
  std::string ini = "[TRADUTOR]\r\ndirLetras=" + folder + "\r\nDIRDIFONES=" + folder + "\r\n";
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  bool opened = writeBytes(configHome + "/Ouvino/Ouvino.ini", ini) && diphoneOpen() == 0;
  unsetenv("XDG_CONFIG_HOME");
  std::filesystem::remove_all(configHome);
  return opened;
}

// Every word of the list spoken by a voice without units: the watcher hears
// the names its notation needs.
long collectNames(const std::string& wordsPath) {
  std::ifstream in(wordsPath, std::ios::binary);
  diphoneSetPlayer(discard);
  diphoneSetNameWatcher(collectName);
  long words = 0;
  for (std::string word; std::getline(in, word);) {
    if (!word.empty() && word.back() == '\r') word.pop_back();
    if (word.empty()) continue;
    diphoneSpeak(transcribeForRecordedVoice(utf8ToAnsi(word)));
    ++words;
  }
  diphoneSetNameWatcher(nullptr);
  diphoneSetPlayer(nullptr);
  return words;
}

struct Made {
  std::string name;
  std::vector<float> samples;
};

// The level of each 5 ms of a unit.
std::vector<double> frameLevels(const std::vector<float>& x) {
  std::vector<double> levels;
  for (size_t at = 0; at + kLiftFrame <= x.size(); at += kLiftFrame) {
    double sum = 0;
    for (size_t i = at; i < at + kLiftFrame; ++i) sum += double(x[i]) * x[i];
    levels.push_back(std::sqrt(sum / kLiftFrame));
  }
  return levels;
}

// 8 bits leave a weak sound little above their step: the quiet parts of
// speech (f, the strong r, s, a voiced stop's murmur) are lifted halfway
// toward 15 dB below the voice's loud vowels, by 9 dB at most, before the voice
// is levelled; silence stays as it is.  The gain runs smoothly from one
// frame's middle to the next.
void liftQuietSounds(std::vector<Made>& units) {
  std::vector<double> all;
  for (const Made& u : units)
    for (double l : frameLevels(u.samples)) all.push_back(l);
  if (all.empty()) return;
  std::nth_element(all.begin(), all.begin() + long(all.size() * 95 / 100), all.end());
  const double target = kLiftTarget * all[all.size() * 95 / 100];
  for (Made& u : units) {
    std::vector<double> gains;
    for (double l : frameLevels(u.samples))
      gains.push_back(l > kSilentLevel && l < target ? std::min(kMaxLift, std::sqrt(target / l)) : 1.0);
    if (gains.empty()) continue;
    for (size_t i = 0; i < u.samples.size(); ++i) {
      double at = (double(i) - kLiftFrame / 2.0) / kLiftFrame;
      size_t k = size_t(std::clamp(at, 0.0, double(gains.size() - 1)));
      double next = gains[std::min(k + 1, gains.size() - 1)], part = std::clamp(at - double(k), 0.0, 1.0);
      u.samples[i] *= float(gains[k] + (next - gains[k]) * part);
    }
  }
}

// One gain for the whole voice, so that units keep their loudness relative
// to each other and the loudest reaches the peak.
void levelVoice(std::vector<Made>& units) {
  float top = 0;
  for (const Made& u : units)
    for (float v : u.samples) top = std::max(top, std::fabs(v));
  if (top < 1) return;
  float gain = float(kPeak * 32767 / top);
  for (Made& u : units)
    for (float& v : u.samples) v *= gain;
}

void put(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

// The index: 15-byte records sorted by name as the voice searches it
// (std::string order is its order); the data: the samples one after the
// other in the same order.
bool writeVoice(const std::string& folder, const std::vector<Made>& units) {
  std::string index, data;
  for (const Made& u : units) {
    std::vector<unsigned char> bytes = recorded::toUnsigned8(u.samples);
    std::string record(1, char(u.name.size()));
    record += u.name + std::string(kNameLimit - u.name.size(), '\0');
    put(record, uint32_t(bytes.size()), 2);
    put(record, uint32_t(data.size()), 4);
    index += record;
    data.append(bytes.begin(), bytes.end());
  }
  return writeBytes(folder + "/DIFONES2.IND", index) && writeBytes(folder + "/DIFONES2.DIF", data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_recorded_voice RULES ALIASES WORDS OUT_DIR\n");
    return 2;
  }
  const std::string folder = std::filesystem::absolute(argv[4]).string();
  std::filesystem::create_directories(folder);
  bool opened = installTexts(argv[1], argv[2], folder) && writeBytes(folder + "/DIFONES2.IND", "") &&
                writeBytes(folder + "/DIFONES2.DIF", "") && openVoiceOn(folder);
  if (!opened) {
    std::fprintf(stderr, "make_recorded_voice: cannot install the rules and aliases into %s\n", folder.c_str());
    return 1;
  }
  long words = collectNames(argv[3]);
  diphoneClose();
  if (words == 0) {
    std::fprintf(stderr, "make_recorded_voice: no words in %s\n", argv[3]);
    return 1;
  }
  for (const std::string& piece : units::fallbackPieces()) gNames.insert(piece);
  if (!units::startEspeak()) {
    std::fprintf(stderr, "make_recorded_voice: espeak-ng's voice is not available\n");
    return 1;
  }
  std::vector<Made> made;
  std::vector<std::string> unmade;
  for (const std::string& name : gNames) {
    std::vector<float> samples = units::makeUnit(name);
    if (samples.empty()) unmade.push_back(name);
    else made.push_back({name, std::move(samples)});
  }
  recorded::stopEspeak();
  liftQuietSounds(made);
  levelVoice(made);
  if (!writeVoice(folder, made)) {
    std::fprintf(stderr, "make_recorded_voice: cannot write the units into %s\n", folder.c_str());
    return 1;
  }
  size_t samples = 0;
  for (const Made& u : made) samples += u.samples.size();
  std::printf("make_recorded_voice: %ld words, %zu units (%zu samples, %.1f s)", words, made.size(), samples,
              double(samples) / recorded::kRate);
  std::printf(", %zu names not made, %zu too long for the index\n", unmade.size(), gLongNames.size());
  for (const std::string& name : unmade) std::printf("  not made: %s\n", name.c_str());
  for (const std::string& name : gLongNames) std::printf("  too long: %s\n", name.c_str());
  return 0;
}
