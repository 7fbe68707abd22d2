// The recordings the program plays by name: the source list names every
// sound the recorded number words, the time and the date can ask for, and
// the folders made at build time hold every name as a playable 8-bit mono
// 11025 Hz wave at one level, with a shorter fast version beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "interpreter/entry.h"
#include "temp_folder.h"
#include "tts/normalize.h"

namespace {

// The recorded-sound module's words, written here from its rules (its own
// tables, without diacritics but for the scale words) because the module's
// number words are not in the runtime yet.
const char* const kUnits[] = {"zero", "um", "dois", "tres", "quatro", "cinco", "seis", "sete", "oito", "nove"};
const char* const kTeens[] = {"dez",    "onze",      "doze",      "treze",   "quatorze",
                              "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
const char* const kTens[] = {"", "", "vinte", "trinta", "quarenta", "cinquenta", "sessenta", "setenta", "oitenta",
                             "noventa"};
const char* const kHundreds[] = {"",          "cento",      "duzentos",   "trezentos",  "quatrocentos",
                                 "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};
const char* const kScaleOne[] = {"trilhão ", "bilhão ", "milhão ", "mil ", ""};
const char* const kScaleMany[] = {"trilhões ", "bilhões ", "milhões ", "mil ", ""};

std::string groupWords(int g) {
  if (g == 0) return "";
  if (g == 100) return "cem";
  int h = g / 100, t = g / 10 % 10, u = g % 10;
  std::string out;
  if (h) out = std::string(kHundreds[h]) + (t || u ? " e " : "");
  if (t == 1) return out + kTeens[u];
  if (t) out += std::string(kTens[t]) + (u ? " e " : "");
  if (u) out += kUnits[u];
  return out;
}

std::string cardinal(int64_t value) {
  if (value == 0) return "zero";
  std::string groups[5], out;
  int last = -1;
  for (int i = 4; i >= 0; --i, value /= 1000) {
    int g = int(value % 1000);
    groups[i] = groupWords(g);
    if (g) groups[i] += std::string(" ") + (g == 1 ? kScaleOne[i] : kScaleMany[i]);
    if (!groups[i].empty() && last < 0) last = i;
  }
  for (int i = 0; i < 5; ++i) out += (i == last && !out.empty() ? "e " : "") + groups[i];
  if (out.rfind("um mil", 0) == 0 && out.rfind("um milh", 0) != 0) out.erase(0, 3);
  return out;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The names speakNumberSounds plays for a text of words.
void addNumberSounds(std::set<std::string>& names, std::string text, bool feminine) {
  replaceAll(text, "ã", "a");
  replaceAll(text, "õ", "o");
  std::vector<std::string> words;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
  }
  for (size_t i = 0; i < words.size(); ++i) {
    std::string name = ("_" + (words[i] == "dezessete" ? std::string("dezeset") : words[i])).substr(0, 8);
    if (feminine && i + 1 == words.size() && name == "_um") name = "_uma";
    if (feminine && i + 1 == words.size() && name == "_dois") name = "_duas";
    names.insert(name);
  }
}

std::set<std::string> numberTimeAndDateSounds() {
  std::set<std::string> names = {"_hora", "_horas", "_minuto", "_minutos", "_primeir", "_de", "_e",
                                  "_Domingo", "_Segunda", "_Terca", "_Quarta", "_Quinta", "_Sexta", "_Sabado"};
  for (const char* month : {"Janeiro", "Fevereiro", "Marco", "Abril", "Maio", "Junho", "Julho", "Agosto",
                            "Setembro", "Outubro", "Novembro", "Dezembro"})
    names.insert(("_" + std::string(month)).substr(0, 8));
  for (int h = 0; h < 24; ++h) addNumberSounds(names, cardinal(h), true);
  for (int m = 0; m < 60; ++m) addNumberSounds(names, cardinal(m), false);
  for (int day = 2; day <= 31; ++day) addNumberSounds(names, cardinal(day), false);
  for (int year = 1900; year <= 2100; ++year) {
    if (year >= 2000) addNumberSounds(names, cardinal(2000), false);
    if (year % 100) addNumberSounds(names, cardinal(year % 100), false);
  }
  // Up to 999999: a number's words are those of its thousands group, "mil",
  // "e" and those of its last group, whose last word alone takes the
  // feminine; so 0 to 999, and each thousand alone and plus one, give them all.
  for (int n = 0; n <= 999; ++n)
    for (bool feminine : {false, true}) addNumberSounds(names, cardinal(n), feminine);
  for (int thousands = 1000; thousands <= 999000; thousands += 1000)
    for (int n : {thousands, thousands + 1})
      for (bool feminine : {false, true}) addNumberSounds(names, cardinal(n), feminine);
  for (int64_t scale : {int64_t(1000000), int64_t(1000000000), int64_t(1000000000000)})
    for (int64_t n : {scale, 2 * scale}) addNumberSounds(names, cardinal(n), false);
  return names;
}

std::set<std::string> frontEndAndEditorSounds() {
  std::set<std::string> names = {"_unknown", "_zero",   "_MENOS",  "_SEMBAT", "_SEMENER", "_DEL",
                                 "_FALACI",  "_FALDLG", "_VELOC",  "_APFCPO", "_APICPO",  "_CPOAPA"};
  for (int c = 'A'; c <= 'Z'; ++c) names.insert("_FON" + std::to_string(c));
  for (int c = 'a'; c <= 'z'; ++c) names.insert("_FON" + std::to_string(c));
  return names;
}

const std::vector<std::string> kMessageKeys = {"SCINIC", "SCNOMARQ", "SCFIM",  "SCARQNAO", "SCERREXE",
                                               "SCERRROT", "SCERRO", "SCEDITE", "SCINTER"};

std::set<std::string> listedNames() {
  std::ifstream in(std::string(TEST_SOURCE_DIR) + "/../data/recordings.txt");
  std::set<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    names.insert(line.substr(first, line.find_first_of(" \t\r", first) - first));
  }
  return names;
}

void expectListed(const std::set<std::string>& listed, const std::set<std::string>& wanted) {
  std::string missing;
  for (const std::string& name : wanted)
    if (!listed.count(name)) missing += " " + name;
  EXPECT_EQ(missing, "");
}

TEST(RecordingsList, NamesEveryNumberTimeAndDateSound) {
  std::set<std::string> sounds = numberTimeAndDateSounds();
  // The rules above reach the words that need care.
  for (const char* name : {"_uma", "_duas", "_tres", "_dezesse", "_dezeset", "_quatroc", "_milhoes", "_trilhoe"})
    EXPECT_TRUE(sounds.count(name)) << name;
  expectListed(listedNames(), sounds);
}

TEST(RecordingsList, NamesTheFrontEndTheEditorAndTheMessages) {
  std::set<std::string> wanted = frontEndAndEditorSounds();
  for (const std::string& key : kMessageKeys) {
    EXPECT_NE(messageText(key), "") << key << " is not one of the interpreter's messages";
    wanted.insert(key);
  }
  expectListed(listedNames(), wanted);
}

#ifdef RECORDINGS_LETTERS

uint32_t le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// The samples of a recording in the program's form, or a failure that says
// what is wrong with it.
testing::AssertionResult readRecording(const std::string& path, std::string& samples) {
  std::ifstream probe(path);
  if (!probe) return testing::AssertionFailure() << path << " is missing";
  std::string b = readFile(path);
  if (b.size() < 44) return testing::AssertionFailure() << path << " is shorter than its header";
  bool form = b.compare(0, 4, "RIFF") == 0 && le(b, 4, 4) == b.size() - 8 && b.compare(8, 8, "WAVEfmt ") == 0 &&
              le(b, 16, 4) == 16 && le(b, 20, 2) == 1 && le(b, 22, 2) == 1 && le(b, 24, 4) == 11025 &&
              le(b, 28, 4) == 11025 && le(b, 32, 2) == 1 && le(b, 34, 2) == 8 && b.compare(36, 4, "data") == 0 &&
              le(b, 40, 4) == b.size() - 44;
  if (!form) return testing::AssertionFailure() << path << " is not an 8-bit mono 11025 Hz wave with a 44-byte header";
  samples = b.substr(44);
  return testing::AssertionSuccess();
}

int peakOf(const std::string& samples) {
  int peak = 0;
  for (char s : samples) peak = std::max(peak, std::abs(int(uint8_t(s)) - 128));
  return peak;
}

// One recording and its fast version: playable, as loud as every other
// (0.9 of full scale), between 80 ms and `longest` samples; speech is faster
// in "rapido", a tone the same.
void checkRecording(const std::string& folder, const std::string& name, size_t longest) {
  SCOPED_TRACE(name);
  std::string normal, fast;
  ASSERT_TRUE(readRecording(folder + "/" + name + ".wav", normal));
  ASSERT_TRUE(readRecording(folder + "/rapido/" + name + ".wav", fast));
  EXPECT_GE(normal.size(), 882u);
  EXPECT_LE(normal.size(), longest);
  EXPECT_NEAR(peakOf(normal), 115, 2);
  EXPECT_NEAR(peakOf(fast), 115, 2);
  if (name.rfind("dtmf_", 0) == 0) {
    EXPECT_TRUE(fast == normal) << "the fast tone differs from the tone";
  } else {
    EXPECT_LT(fast.size(), normal.size() * 9 / 10);
  }
}

std::vector<std::string> dialToneNames() {
  std::vector<std::string> names;
  for (char key : std::string("0123456789#X")) names.push_back(std::string("dtmf_") + key);
  return names;
}

TEST(GeneratedRecordings, EveryNameTheProgramAsksForIsAPlayableRecording) {
  std::set<std::string> letters = frontEndAndEditorSounds();
  letters.merge(numberTimeAndDateSounds());
  for (int code = 0; code < 256; ++code)
    if (!charName(uint8_t(code)).empty()) letters.insert("_" + std::to_string(code));
  for (const std::string& name : dialToneNames()) letters.insert(name);
  ASSERT_GT(letters.size(), 300u);
  // The word sounds are gathered in a buffer of 30000 samples.
  for (const std::string& name : letters) checkRecording(RECORDINGS_LETTERS, name, 30000);
  for (const std::string& key : kMessageKeys) checkRecording(RECORDINGS_MESSAGES, key, 3 * 11025);
}

// The power of one frequency in the samples (Goertzel).
double powerAt(const std::string& samples, double frequency) {
  double k = 2 * std::cos(2 * M_PI * frequency / 11025), s1 = 0, s2 = 0;
  for (char c : samples) {
    double s0 = (int(uint8_t(c)) - 128) + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

TEST(GeneratedRecordings, DialTonesAreTheirKeysRowAndColumnFrequencies) {
  const double rows[] = {697, 770, 852, 941}, columns[] = {1209, 1336, 1477};
  const std::string keys = "123456789X0#";
  for (size_t k = 0; k < keys.size(); ++k) {
    SCOPED_TRACE(keys[k]);
    std::string samples;
    ASSERT_TRUE(readRecording(std::string(RECORDINGS_LETTERS) + "/dtmf_" + keys[k] + ".wav", samples));
    EXPECT_NEAR(double(samples.size()) / 11025, 0.15, 0.01);
    double row = powerAt(samples, rows[k / 3]), column = powerAt(samples, columns[k % 3]);
    EXPECT_GT(std::min(row, column) / std::max(row, column), 0.5);  // both tones, of like strength
    for (double other : {697.0, 770.0, 852.0, 941.0, 1209.0, 1336.0, 1477.0}) {
      if (other == rows[k / 3] || other == columns[k % 3]) continue;
      EXPECT_LT(powerAt(samples, other), row / 20) << other;
    }
    EXPECT_EQ(samples.front(), char(128));  // faded in and out: no click
    EXPECT_EQ(samples.back(), char(128));
  }
}

#endif

}  // namespace
