// Makes the recordings the speech front end plays by name: the listed words
// and sounds and the character names (letters folder), the program's
// messages (messages folder), and the dial tones.  Every file also gets a
// fast version in "rapido/" beside it: speech said faster, tones unchanged.
// Owns only its run; the output depends on nothing but the list, the
// character names and espeak-ng, so the same input gives the same bytes.
//
//   make_recordings LIST LETTERS_DIR MESSAGES_DIR
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "recorded_audio.h"
#include "tts/normalize.h"

namespace {

constexpr int kNormalWpm = 165;
constexpr int kFastWpm = 264;       // 1.6 times as fast
constexpr double kPeak = 0.9;       // of full scale, the same for every file
constexpr double kSilence = 0.01;   // of full scale, after levelling
constexpr int kMargin = 55;         // 5 ms kept before and after the sound
constexpr int kToneSamples = 1654;  // 150 ms
constexpr int kToneFade = 110;      // 10 ms in and out: no click
constexpr size_t kLongestName = 8;  // the number words are looked up cut to 8

struct Recording {
  std::string folder, name, utf8;
};

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string upper(std::string text) {
  for (char& c : text) c = char(std::toupper((unsigned char)c));
  return text;
}

// The program finds its files without regard to case: two names that differ
// only in case would overwrite each other.
bool addRecording(std::vector<Recording>& out, std::set<std::string>& seen, const Recording& r) {
  if (r.name.empty() || r.name.size() > kLongestName || r.utf8.empty() ||
      r.name.find_first_of("/\\.") != std::string::npos) {
    std::fprintf(stderr, "make_recordings: bad entry \"%s\"\n", r.name.c_str());
    return false;
  }
  if (!seen.insert(upper(r.name)).second) {
    std::fprintf(stderr, "make_recordings: \"%s\" twice\n", r.name.c_str());
    return false;
  }
  out.push_back(r);
  return true;
}

// Names beginning with "_" are played from the letters folder, the others
// are messages.
bool readList(const std::string& path, const std::string& letters, const std::string& messages,
              std::vector<Recording>& out, std::set<std::string>& seen) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    line = trimmed(line);
    if (line.empty() || line[0] == ';') continue;
    size_t gap = line.find_first_of(" \t");
    std::string name = line.substr(0, gap);
    std::string text = gap == std::string::npos ? "" : trimmed(line.substr(gap));
    if (!addRecording(out, seen, {name[0] == '_' ? letters : messages, name, text})) return false;
  }
  return true;
}

bool addCharacters(const std::string& letters, std::vector<Recording>& out, std::set<std::string>& seen) {
  for (int code = 0; code < 256; ++code) {
    std::string name = charName(uint8_t(code));
    if (!name.empty() && !addRecording(out, seen, {letters, "_" + std::to_string(code), ansiToUtf8(name)}))
      return false;
  }
  return true;
}

bool writeFile(const std::string& folder, const std::string& name, std::vector<float> x) {
  recorded::normalizePeak(x, kPeak);
  if (!recorded::writeWave(folder + "/" + name + ".wav", recorded::toUnsigned8(x))) {
    std::fprintf(stderr, "make_recordings: cannot write %s/%s.wav\n", folder.c_str(), name.c_str());
    return false;
  }
  return true;
}

// espeak-ng's speech, levelled first so that the silence threshold means
// the same for soft and loud words.
bool writeSpeech(const Recording& r, const std::string& folder) {
  std::vector<float> x = recorded::toRecordingRate(recorded::say(r.utf8, false).wave);
  recorded::normalizePeak(x, kPeak);
  x = recorded::trimSilence(x, kSilence, kMargin);
  if (x.empty()) {
    std::fprintf(stderr, "make_recordings: espeak-ng said nothing for %s\n", r.name.c_str());
    return false;
  }
  recorded::fadeEnds(x, kMargin);
  return writeFile(folder, r.name, x);
}

bool writeAll(const std::vector<Recording>& list, int wordsPerMinute, const std::string& subfolder) {
  recorded::setEspeakSpeed(wordsPerMinute);
  for (const Recording& r : list)
    if (!writeSpeech(r, r.folder + subfolder)) return false;
  return true;
}

// A dual tone: the row and the column frequency of the key's place on the
// telephone keypad, faded in and out, on the 16-bit scale of speech.
std::vector<float> dialTone(int row, int column) {
  const double rows[] = {697, 770, 852, 941}, columns[] = {1209, 1336, 1477};
  std::vector<float> x(kToneSamples);
  for (int i = 0; i < kToneSamples; ++i) {
    double t = double(i) / recorded::kRate;
    x[size_t(i)] = float(16000 * (std::sin(2 * M_PI * rows[row] * t) + std::sin(2 * M_PI * columns[column] * t)));
  }
  recorded::fadeEnds(x, kToneFade);
  return x;
}

bool writeDialTones(const std::string& letters) {
  const std::string keys = "123456789*0#";
  for (size_t k = 0; k < keys.size(); ++k) {
    std::string name = std::string("dtmf_") + (keys[k] == '*' ? 'X' : keys[k]);
    std::vector<float> tone = dialTone(int(k / 3), int(k % 3));
    if (!writeFile(letters, name, tone) || !writeFile(letters + "/rapido", name, tone)) return false;
  }
  return true;
}

bool makeFolders(const std::vector<std::string>& folders) {
  std::error_code error;
  for (const std::string& f : folders) {
    std::filesystem::create_directories(f + "/rapido", error);
    if (error) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_recordings LIST LETTERS_DIR MESSAGES_DIR\n");
    return 2;
  }
  const std::string letters = argv[2], messages = argv[3];
  std::vector<Recording> list;
  std::set<std::string> seen;
  if (!readList(argv[1], letters, messages, list, seen) || !addCharacters(letters, list, seen)) {
    std::fprintf(stderr, "make_recordings: no usable list in %s\n", argv[1]);
    return 1;
  }
  if (!makeFolders({letters, messages}) || !recorded::startEspeak(kNormalWpm)) {
    std::fprintf(stderr, "make_recordings: no output folder or no espeak-ng voice\n");
    return 1;
  }
  bool ok = writeAll(list, kNormalWpm, "") && writeAll(list, kFastWpm, "/rapido") && writeDialTones(letters);
  recorded::stopEspeak();
  std::printf("make_recordings: %zu recordings and 12 dial tones\n", list.size());
  return ok ? 0 : 1;
}
