// The recorded voice the build made in the data root: its rules spell
// common words as designed, its index is sound, its units sound, the build
// makes the same bytes again, and its units cover the words of the word
// list.  Built only where the build could make the voice (espeak-ng and
// the word list are there).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "speech/diphone_voice.h"
#include "temp_folder.h"
#include "speech/transcription.h"

#ifdef RECORDED_VOICE_WORDS

namespace {

const std::string kDiphones = std::string(DATA_ROOT) + "/lumio/som/difones";

struct IndexEntry {
  std::string name;
  size_t samples, offset;
};

std::vector<IndexEntry> readIndex() {
  std::string bytes = readFile(kDiphones + "/DIFONES2.IND");
  std::vector<IndexEntry> index;
  for (size_t at = 0; at + 15 <= bytes.size(); at += 15) {
    auto byte = [&](size_t i) { return size_t(uint8_t(bytes[at + i])); };
    index.push_back({bytes.substr(at + 1, std::min<size_t>(byte(0), 8)), byte(9) | byte(10) << 8,
                     byte(11) | byte(12) << 8 | byte(13) << 16 | byte(14) << 24});
  }
  return index;
}

int peakOf(const std::string& data, const IndexEntry& unit) {
  int peak = 0;
  for (size_t i = unit.offset; i < unit.offset + unit.samples; ++i) peak = std::max(peak, std::abs(int(uint8_t(data[i])) - 128));
  return peak;
}

// The rules and aliases as installed: spelling, open vowels, nasals,
// reduced final vowels, x, the aliases' respellings.
TEST(RecordedVoiceRules, SpellCommonWordsAsDesigned) {
  ASSERT_TRUE(loadRecordedVoiceRules(kDiphones + "/regras.rgr"));
  ASSERT_TRUE(loadRecordedVoiceAliases(kDiphones + "/portug.exc"));
  struct { const char* utf8; const char* notation; } cases[] = {
      {"casa", "[ k/A/ z/@]"},        {"tatu", "[ t/a/ t/U]"},
      {"pai", "[ p/A/y]"},            {"papel", "[ p/a/ p/Eh/w]"},
      {"chave", "[ x/A/ v/y]"},       {"queijo", "[ k/E/y/ j/w]"},
      {"guerra", "[ g/Eh/ rr/@]"},    {"pão", "[ p/A~w]"},
      {"mãe", "[ m/A~y]"},            {"ação", "[a/ s/A~w]"},
      {"hora", "[/Oh/ r/@]"},         {"sol", "[ s/Oh/w]"},
      {"muito", "[ m/U/y/ t/w]"},     {"exame", "[e/ z/A/ m/y]"},
      {"também", "[ t/a^/ b/E^y]"},   {"homens", "[/O/ m/e^y/s]"},
      {"dia", "[ dj/i/ @]"},          {"gente", "[ j/E^/ tch/y]"},
      {"prato", "[ p/r/A/ t/w]"},     {"ritmo", "[ rr/i/ tchi/ m/w]"},
      {"caixa", "[ k/A/y/ x/@]"},     {"texto", "[ t/E/s/ t/w]"},
      {"mesmo", "[ m/E/z/ m/w]"},     {"quente", "[ k/E^/ tch/y]"},
      {"táxi", "[ t/A/ ks/i]"},       {"bolas", "[ b/Oh/ l/@/s]"},
      {"cinquenta", "[ s/i^/ kw//E^/ t/@]"},
      {"aqui", "[a/ k/I]"},
      {"sentindo", "[ s/e^/ tch /I^/ d/w]"},  // "$TCHICIRC" would not fit the index
  };
  for (const auto& c : cases) EXPECT_EQ(transcribeForRecordedVoice(utf8ToAnsi(c.utf8)), c.notation) << c.utf8;
  releaseRecordedVoiceRules();
  releaseRecordedVoiceAliases();
}

// Sorted as the voice searches it, names of the notation, the data file
// read whole and in order, every unit a sound of its own at the voice's
// one level.
TEST(RecordedVoiceUnits, IndexIsSoundAndEveryUnitSounds) {
  std::vector<IndexEntry> index = readIndex();
  std::string data = readFile(kDiphones + "/DIFONES2.DIF");
  ASSERT_GT(index.size(), 300u);
  size_t next = 0;
  int loudest = 0;
  for (size_t k = 0; k < index.size(); ++k) {
    const IndexEntry& u = index[k];
    SCOPED_TRACE(u.name);
    if (k > 0) {
      EXPECT_LT(index[k - 1].name, u.name);
    }
    EXPECT_EQ(u.name[0], '$');
    EXPECT_EQ(u.name.find_first_not_of("$ABCDEFGHIJKLMNOPQRSTUVWXYZ@"), std::string::npos);
    EXPECT_EQ(u.offset, next);
    next = u.offset + u.samples;
    ASSERT_LE(next, data.size());
    EXPECT_GE(u.samples, 330u);   // 30 ms
    EXPECT_LE(u.samples, 4410u);  // 400 ms
    EXPECT_GE(peakOf(data, u), 6) << "a unit with nearly no sound";
    loudest = std::max(loudest, peakOf(data, u));
  }
  EXPECT_EQ(next, data.size());
  EXPECT_NEAR(loudest, 115, 2) << "the voice peaks at 0.9 of full scale, as the letters do";
}

// The same inputs give the same bytes.
TEST(RecordedVoiceUnits, TheBuildMakesTheSameBytesAgain) {
  TempFolder temp;
  ASSERT_TRUE(temp.enter("recorded_voice_test"));
  std::string command = std::string(MAKE_RECORDED_VOICE_BINARY) + " " + RECORDED_VOICE_RULES + " " +
                        RECORDED_VOICE_ALIASES + " " + RECORDED_VOICE_WORDS + " " + temp.root + "/difones > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  for (const char* file : {"DIFONES2.IND", "DIFONES2.DIF", "regras.rgr", "portug.exc"})
    EXPECT_TRUE(readFile(temp.root + "/difones/" + file) == readFile(kDiphones + "/" + file)) << file;
  ASSERT_TRUE(temp.leave());
}

std::vector<std::string> gAsked;

void noteAsked(const std::string& name) { gAsked.push_back(name); }
void discard(const uint8_t*, size_t) {}

// Every word of the list spoken with the real data, nothing played: the
// share of words whose units are all there (no noise, no unit dropped, no
// recording missing), and the stricter share whose every name was found
// as the notation asked for it, without a split into smaller units.
TEST(RecordedVoiceUnits, CoverTheWordsOfTheWordList) {
  TempFolder temp;
  ASSERT_TRUE(temp.enter("recorded_voice_coverage"));
  setenv("OUVINO_DRIVE_C", DATA_ROOT, 1);
  setenv("XDG_CONFIG_HOME", temp.root.c_str(), 1);  // no configuration: the default folders
  ASSERT_EQ(diphoneOpen(), 0);
  std::set<std::string> names;
  for (const IndexEntry& u : readIndex()) names.insert(u.name);
  diphoneSetPlayer(discard);
  diphoneSetNameWatcher(noteAsked);
  std::ifstream list(RECORDED_VOICE_WORDS);
  long words = 0, complete = 0, direct = 0;
  auto start = std::chrono::steady_clock::now();
  for (std::string word; std::getline(list, word);) {
    if (word.empty()) continue;
    gAsked.clear();
    diphoneResetStats();
    diphoneSpeak(transcribeForRecordedVoice(utf8ToAnsi(word)));
    DiphoneStats s = diphoneStats();
    bool whole = s.noise == 0 && s.dropped == 0 && s.missingRecordings == 0;
    bool found = std::all_of(gAsked.begin(), gAsked.end(), [&](std::string n) {
      std::transform(n.begin(), n.end(), n.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
      return n[0] == '_' || names.count(n);
    });
    ++words;
    complete += whole;
    direct += whole && found;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  diphoneSetNameWatcher(nullptr);
  diphoneSetPlayer(nullptr);
  diphoneClose();
  unsetenv("OUVINO_DRIVE_C");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(temp.leave());
  ASSERT_GT(words, 200000);
  double share = 100.0 * double(complete) / double(words), strict = 100.0 * double(direct) / double(words);
  std::printf("[ coverage ] %ld words: %.3f %% with every unit there, %.3f %% with every name found directly (%.1f s)\n",
              words, share, strict, seconds);
  EXPECT_GE(share, 99.0);
  EXPECT_GE(strict, 99.0);
}

}  // namespace

#endif
