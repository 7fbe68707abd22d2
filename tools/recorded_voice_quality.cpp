// recorded_voice_quality DATA_ROOT SENTENCES OUT_DIR [--misses]: how well
// the recorded voice can be understood, measured against espeak-ng.  Each
// sentence (and each distinct word of the sentences) is spoken by the
// built-in voice from the data root's files, as the program speaks a
// phrase (punctuation left to the front end's pauses), and by espeak-ng;
// an utterance counts as recognised when it is nearer, by time-warped
// cepstral distance, to espeak-ng saying the same text than to espeak-ng
// saying any other.  The voice's sentences are written to
// OUT_DIR/profileN/NN.wav for listening, for each speech profile measured;
// --misses lists what each utterance not recognised was taken for.  Owns
// only its run: reads the data root, writes only into OUT_DIR.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "audio_features.h"
#include "base/codepage.h"
#include "recorded_audio.h"
#include "text_lines.h"
#include "speech/diphone_voice.h"
#include "speech/synth.h"
#include "speech/transcription.h"

namespace {

std::vector<uint8_t> gSpoken;
bool gListMisses = false;

void collect(const uint8_t* samples, size_t count) { gSpoken.insert(gSpoken.end(), samples, samples + count); }

struct Utterance {
  std::string text;
  std::vector<feat::Cepstrum> ours, espeak;
};

std::string ansiLower(std::string text) {
  for (char& c : text)
    if ((c >= 'A' && c <= 'Z') || (uint8_t(c) >= 192 && uint8_t(c) <= 222 && uint8_t(c) != 215)) c = char(c + 32);
  return text;
}

// The phrase as the front end hands it to the voice: letters and blanks.
std::string phraseOf(const std::string& utf8) {
  std::string ansi = utf8ToAnsi(utf8);
  for (char& c : ansi)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || uint8_t(c) >= 128)) c = ' ';
  return ansi;
}

std::vector<uint8_t> speakOurs(const std::string& utf8) {
  gSpoken.clear();
  diphoneSpeak(transcribeForRecordedVoice(phraseOf(utf8)));
  return gSpoken;
}

std::vector<feat::Cepstrum> cepstraOf8Bit(const std::vector<uint8_t>& samples) {
  std::vector<short> wave;
  for (uint8_t s : samples) wave.push_back(short((int(s) - 128) * 256));
  return feat::cepstra(feat::resample(wave, recorded::kRate), 160);
}

std::vector<feat::Cepstrum> cepstraOfEspeak(const std::string& utf8) {
  return feat::cepstra(feat::resample(recorded::say(utf8, false).wave, recorded::espeakRate()), 160);
}

void report(const char* what, const std::vector<Utterance>& u) {
  std::vector<feat::Utterance> ours, espeak;
  for (const Utterance& each : u) ours.push_back(each.ours), espeak.push_back(each.espeak);
  feat::Recognition r = feat::recognise(ours, espeak);
  std::printf("%-10s %ld of %zu recognised (%.1f %%), distance to its own over the others %.2f\n", what, r.recognised,
              u.size(), 100.0 * double(r.recognised) / double(u.size()), r.ratio);
  for (size_t i = 0; gListMisses && i < u.size(); ++i)
    if (r.nearest[i] != i)
      std::printf("  \"%s\" taken for \"%s\"\n", u[i].text.c_str(), u[r.nearest[i]].text.c_str());
}

// The distinct words of four letters or more (shorter ones are too alike
// to tell apart by their sound alone), without regard to letter case.
std::vector<std::string> wordsOf(const std::vector<std::string>& sentences) {
  std::set<std::string> seen;
  std::vector<std::string> words;
  for (const std::string& s : sentences) {
    std::string word;
    for (char c : s + " ") {
      if (c == ' ' || c == ',' || c == '.' || c == '?' || c == '!') {
        if (utf8ToAnsi(word).size() >= 4 && seen.insert(ansiToUtf8(ansiLower(utf8ToAnsi(word)))).second)
          words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
  }
  return words;
}

bool openVoice(const std::string& dataRoot, const std::string& configHome) {
  std::filesystem::create_directories(configHome + "/Ouvino");
  setenv("OUVINO_DRIVE_C", dataRoot.c_str(), 1);
  setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  diphoneSetPlayer(collect);
  return diphoneOpen() == 0;
}

// The speech profile the program reads at its start: none (nothing cut,
// no gap between words), or one that shortens unstressed units.
struct Profile {
  const char* name;
  std::string ini;
};
const Profile kProfiles[] = {
    {"no configuration", ""},
    {"CORTEFON 400, INTERPAL 100", "[SINTETIZADOR]\r\nCORTEFON3=400\r\nINTERPAL3=100\r\n"},
};

void useProfile(const Profile& profile, const std::string& configHome) {
  std::ofstream(configHome + "/Ouvino/Ouvino.ini", std::ios::binary | std::ios::trunc) << profile.ini;
  readSpeechProfile(3);
}

// Our rendering of every text under one profile, the sentences also
// written as wave files into `folder`.
void measure(std::vector<Utterance>& said, std::vector<Utterance>& words, const std::string& folder) {
  std::filesystem::create_directories(folder);
  for (size_t i = 0; i < said.size(); ++i) {
    std::vector<uint8_t> ours = speakOurs(said[i].text);
    char name[32];
    std::snprintf(name, sizeof name, "/%02zu.wav", i + 1);
    recorded::writeWave(folder + name, ours);
    said[i].ours = cepstraOf8Bit(ours);
  }
  for (Utterance& w : words) w.ours = cepstraOf8Bit(speakOurs(w.text));
}

}  // namespace

int main(int argc, char** argv) {
  gListMisses = argc == 5 && std::string(argv[4]) == "--misses";
  if (argc != 4 && !gListMisses) {
    std::fprintf(stderr, "usage: recorded_voice_quality DATA_ROOT SENTENCES OUT_DIR [--misses]\n");
    return 2;
  }
  const std::string out = argv[3], configHome = out + "/config";
  if (!openVoice(argv[1], configHome) || !recorded::startEspeak(175)) {
    std::fprintf(stderr, "recorded_voice_quality: cannot open the recorded voice in %s or espeak-ng\n", argv[1]);
    return 1;
  }
  std::vector<std::string> sentences = readNonEmptyLines(argv[2]);
  std::vector<Utterance> said, words;
  for (const std::string& s : sentences) said.push_back({s, {}, cepstraOfEspeak(s)});
  for (const std::string& w : wordsOf(sentences)) words.push_back({w, {}, cepstraOfEspeak(w)});
  recorded::stopEspeak();
  for (size_t p = 0; p < std::size(kProfiles); ++p) {
    useProfile(kProfiles[p], configHome);
    measure(said, words, out + "/profile" + std::to_string(p + 1));
    std::printf("%s (sentences in %s/profile%zu):\n", kProfiles[p].name, out.c_str(), p + 1);
    report("sentences", said);
    report("words", words);
  }
  diphoneClose();
  return 0;
}
