// Brisa's language files as the build installs them beside the voice: the
// rules and exceptions on real words, what they can produce over the whole
// word list against the phoneme set, the voice and the durations, the
// abbreviations through the text normalization, and the prosody file's
// durations and melodies through the engine's own stages.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "tts/brisa.h"
#include "tts/exceptions.h"
#include "tts/letter_rules.h"
#include "tts/mbrola_driver.h"
#include "tts/normalize.h"
#include "tts/prosody.h"
#include "tts/stress.h"
#include "temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kDir = std::string(BRISA_DATA_DIR) + "/";
const char kLength = '\xA8';  // the rules' mark that ends the stress's lengthening

std::vector<std::string> fileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The "name = value" lines of one section of the prosody file.
std::vector<std::pair<std::string, std::string>> section(const std::string& head) {
  std::vector<std::pair<std::string, std::string>> entries;
  bool inside = false;
  for (const std::string& line : fileLines(kDir + "portug.pro")) {
    if (!line.empty() && line[0] == '[') inside = trimmed(line) == head;
    else if (inside && !line.empty() && line[0] != ';' && line[0] != '*' && line.find('=') != std::string::npos)
      entries.push_back({trimmed(line.substr(0, line.find('='))), trimmed(line.substr(line.find('=') + 1))});
  }
  return entries;
}

// A word as the engine says it: respelled, stressed, through the rules.
Lines wordLines(const std::string& utf8) {
  std::string word = exceptionForm(ansiUpperCase(utf8ToAnsi(utf8)));
  Lines lines;
  transcribeWord(word, isFunctionWord(word) ? 0 : stressPosition(word), lines);
  return lines;
}

std::string withoutLengthMarks(std::string line) {
  if (line.size() > 1 && line[0] == '>' && line[1] == kLength) line.erase(1, 1);
  if (!line.empty() && line[0] == kLength) line.erase(0, 1);
  return line;
}

// The phonemes of a word, the stress mark kept: "k >a z a2".
std::string phonemes(const std::string& utf8) {
  std::string text;
  for (const std::string& line : wordLines(utf8))
    if (!line.empty()) text += (text.empty() ? "" : " ") + withoutLengthMarks(line);
  return text;
}

std::string bare(std::string line) {
  while (!line.empty() && (line[0] == '>' || line[0] == kLength)) line.erase(0, 1);
  return line;
}

class BrisaDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(loadLetterRules(kDir + "portug.nrl"));
    ASSERT_TRUE(loadExceptions(kDir + "portug.exc"));
    ASSERT_TRUE(loadAbbreviations(kDir + "portug.abr"));
  }
  void TearDown() override {
    releaseLetterRules();
    releaseExceptions();
    releaseAbbreviations();
  }
};

TEST_F(BrisaDataTest, CommonWordsAsBraziliansSayThem) {
  struct Case {
    const char* word;
    const char* said;
  } cases[] = {
      // consonants by their context
      {"casa", "k >a z a2"},           {"chave", "sh >a v i2"},        {"queijo", "k >e y zh u2"},
      {"guerra", "g >eh rr a2"},       {"guarda", "g w >a r d a2"},    {"gente", "zh >en tS i2"},
      {"carro", "k >a rr u2"},         {"honra", ">on rr a2"},         {"hora", ">oh r a2"},
      {"mesmo", "m >e z m u2"},        {"nascer", "n a s >e r2"},      {"filho", "f >i lh u2"},
      {"ninho", "n >i nh u2"},         {"sol", "s >oh w"},             {"feliz", "f e l >i s2"},
      {"tarde", "t >a r dZ i2"},       {"dia", "dZ >i a2"},            {"leite", "l >e y tS i2"},
      // x by its context, and from the exception list
      {"exame", "e z >an m i2"},       {"texto", "t >e s t u2"},       {"caixa", "k >a y sh a2"},
      {"excelente", "e s e l >en tS i2"}, {"t\xC3\xA1xi", "t >a k s i"}, {"trouxe", "t r >o w s i2"},
      // nasal vowels and diphthongs
      {"p\xC3\xA3o", "p >an wn"},      {"m\xC3\xA3" "e", "m >an yn"},  {"a\xC3\xA7\xC3\xA3o", "a s >an wn"},
      {"tamb\xC3\xA9m", "t an b >en yn"}, {"homens", ">o m en yn s2"}, {"falam", "f >a l an wn"},
      {"muito", "m >un yn t u2"},      {"ainda", "a >in d a2"},        {"cama", "k >an m a2"},
      // glides, hiatus and the diphthong stressed on its i
      {"praia", "p r >a y a2"},        {"saiu", "s a >i w"},           {"sair", "s a >i r2"},
      {"quinze", "k >in z i2"},        {"cinquenta", "s in k w >en t a2"},
      // open and closed vowels
      {"janela", "zh a2 n >eh l a2"},  {"ele", ">e l i2"},             {"escola", "e s k >oh l a2"},
      {"famoso", "f a2 m >o z u2"},    {"famosa", "f a2 m >oh z a2"},  {"novos", "n >oh v u2 s2"},
      // function words carry no stress
      {"de", "dZ i2"},                 {"com", "k on"},                {"no", "n u2"},
  };
  for (const Case& c : cases) EXPECT_EQ(phonemes(c.word), c.said) << c.word;
}

// The stressed vowel is lengthened, and the rest of the word is not: every
// consonant carries the mark that ends the lengthening, but a final r2 or
// s2 stays bare so that the engine can link it to a next word's vowel.
TEST_F(BrisaDataTest, LengtheningEndsAfterTheStressedVowelAndFinalsLink) {
  EXPECT_EQ(wordLines("casas"), (Lines{"\xA8k", ">a", "\xA8z", "a2", "s2", ""}));
  EXPECT_EQ(wordLines("mar"), (Lines{"\xA8m", ">a", "r2", ""}));
  struct Case {
    std::vector<std::string> words;
    std::string linked;  // the first word's last phoneme
  } cases[] = {
      {{"mar", "azul"}, "r"},   {{"mar", "verde"}, "r2"}, {{"os", "olhos"}, "z"},
      {{"os", "meninos"}, "s2"}, {{"os", "homens"}, "z"}, {{"luz", "acesa"}, "z"}, {{"dez", "anos"}, "z"},
  };
  for (const Case& c : cases) {
    Lines lines = transcribeWords({"555|" + c.words[0], "555|" + c.words[1]});
    ASSERT_GE(lines.size(), 3u);
    size_t second = 1;
    while (second < lines.size() && lines[second][0] != ';') ++second;
    ASSERT_LT(second, lines.size());
    EXPECT_EQ(lines[second - 2], c.linked) << c.words[0] << " " << c.words[1];
  }
}

// Each entry is needed: without it (the others still there) its word
// would be said otherwise.
TEST_F(BrisaDataTest, EveryExceptionChangesHowItsWordIsSaid) {
  std::vector<std::string> entries;
  for (const std::string& line : fileLines(kDir + "portug.exc"))
    if (!line.empty() && line[0] != ';') entries.push_back(line);
  ASSERT_GT(entries.size(), 200u);
  TempFolder folder;
  ASSERT_TRUE(folder.enter("brisa_data"));
  std::set<std::string> seen;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string word = entries[i].substr(0, entries[i].find('=')), utf8 = ansiToUtf8(word);
    EXPECT_TRUE(seen.insert(ansiUpperCase(word)).second) << "listed twice: " << utf8;
    std::string respelled = phonemes(utf8), others;
    for (size_t j = 0; j < entries.size(); ++j)
      if (j != i) others += entries[j] + "\n";
    writeFile("others.exc", others);
    ASSERT_TRUE(loadExceptions("others.exc"));
    EXPECT_NE(respelled, phonemes(utf8)) << utf8 << " is said the same without its entry";
    ASSERT_TRUE(loadExceptions(kDir + "portug.exc"));
  }
  EXPECT_TRUE(folder.leave());
}

TEST_F(BrisaDataTest, AbbreviationsAreReadOutWithTheirPeriod) {
  std::set<std::string> keys;
  for (const std::string& line : fileLines(kDir + "portug.abr")) {
    if (line.empty() || line[0] == ';') continue;
    std::string key = trimmed(line.substr(0, line.find('='))), expansion = trimmed(line.substr(line.find('=') + 1));
    EXPECT_TRUE(keys.insert(ansiUpperCase(key)).second) << "a second " << key << " is never reached";
    EXPECT_EQ(normalizeText(key + ". Silva"), expansion + " Silva") << key;
  }
  EXPECT_GT(keys.size(), 50u);
  EXPECT_EQ(normalizeText("O Dr. Pedro mora na Av. Paulista."), "O doutor Pedro mora na avenida Paulista.");
  EXPECT_EQ(normalizeText("sra. Ana"), "senhora Ana");
  EXPECT_EQ(normalizeText("Dr"), " d\xEA\xE9rre");  // without its period it is spelled
}

// Every phoneme the rules give the words of the word list (and the
// respellings) is one of the phoneme set or of the engine's own, is in the
// voice and has a duration.
TEST_F(BrisaDataTest, WhatTheRulesSayTheVoiceHasAndTimes) {
  std::ifstream words(BRISA_WORDS);
  if (!words) GTEST_SKIP() << BRISA_WORDS << " is not installed";
  std::set<std::string> known = {"_", "__", "y", "r", "r2", "s2", "z"}, inVoice, timed;
  for (const std::string& line : fileLines(BRISA_PHONEME_SET)) {
    std::istringstream fields(line);
    std::string name;
    if (!line.empty() && line[0] != ';' && fields >> name) known.insert(name);
  }
  for (const std::string& line : fileLines(kDir + "portug.dfn"))
    if (!line.empty() && line[0] != ';' && line.find('-') != std::string::npos) inVoice.insert(line.substr(0, line.find('-')));
  for (const auto& [name, ms] : section("[DURA\xC7\xC3O]")) timed.insert(name);
  std::map<std::string, std::string> produced;  // phoneme -> a word that gives it
  long count = 0;
  for (std::string word; std::getline(words, word); ++count)
    for (const std::string& line : wordLines(word))
      if (!line.empty()) produced.emplace(bare(line), word);
  EXPECT_GT(count, 270000);
  EXPECT_GE(produced.size(), 40u);
  for (const auto& [phoneme, word] : produced) {
    EXPECT_TRUE(known.count(phoneme)) << phoneme << " (" << word << ") is not in the phoneme set";
    EXPECT_TRUE(inVoice.count(phoneme)) << phoneme << " (" << word << ") is not in the voice";
    EXPECT_TRUE(timed.count(phoneme)) << phoneme << " (" << word << ") has no duration";
  }
  for (const char* pause : {"_", "__", "_,", "_:", "_;", "_.", "_(", "_)", "_!", "_?"})
    EXPECT_TRUE(timed.count(pause)) << pause << " has no duration";
}

class BrisaProsodyTest : public ::testing::Test {
 protected:
  static std::vector<std::string> messages;
  static void collect(const std::string& message) { messages.push_back(message); }
  void SetUp() override {
    messages.clear();
    prosodySetMessageSink(collect);
    ASSERT_TRUE(loadProsody(kDir + "portug.pro"));
    ASSERT_TRUE(loadDiphoneList(kDir + "portug.dfn"));
  }
  void TearDown() override {
    releaseDiphoneList();
    prosodySetMessageSink(nullptr);
  }
  // The three digits each word of a sentence gets, by word.
  static std::map<std::string, std::string> melody(const std::string& text) {
    std::map<std::string, std::string> digits;
    for (const std::string& entry : assignPatterns(splitWords(normalizeText(text)), true))
      digits[entry.substr(4)] = entry.substr(0, 3);
    return digits;
  }
};
std::vector<std::string> BrisaProsodyTest::messages;

TEST_F(BrisaProsodyTest, SectionsLoadWithoutAMessage) {
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(prosodyBasePitch(), 200);
  auto durations = section("[DURA\xC7\xC3O]");
  EXPECT_GE(durations.size(), 50u);
  for (const auto& [name, ms] : durations) {
    EXPECT_LE(name.size(), 2u) << name;  // the table keeps two characters
    EXPECT_EQ(phonemeDuration(name), std::stoi(ms)) << name;
  }
  for (const auto& [word, key] : section("[CHAVES]")) EXPECT_EQ(key.size(), 2u) << word;
  for (const auto& [keys, value] : section("[PROS\xD3" "DIA]")) {
    if (keys == "HERTZ" || keys == "TABHERTZ") continue;
    ASSERT_EQ(value.size(), 3u) << keys;
    EXPECT_TRUE(value[0] == '?' || isdigit(uint8_t(value[0]))) << keys;
    EXPECT_TRUE(isdigit(uint8_t(value[1])) && isdigit(uint8_t(value[2]))) << keys;
  }
}

// A statement falls on its last word, a yes/no question rises onto its
// last stressed vowel, a question word is high and its short question
// falls, a comma's word rises, and an article stays below the noun.
TEST_F(BrisaProsodyTest, MelodiesOfSentences) {
  auto statement = melody("O menino comeu o p\xE3o.");
  EXPECT_LT(statement["p\xE3o"][2], statement["p\xE3o"][0]);
  EXPECT_LT(statement["O"][0], statement["menino"][1]);
  auto question = melody("Voc\xEA pode fechar a janela?");
  std::string last = question["janela"];
  for (const auto& [word, digits] : question)
    EXPECT_TRUE(word == "janela" || word == "?" || last[1] > digits[1]) << word << " " << digits;
  auto shortQuestion = melody("Onde fica?");
  EXPECT_GT(shortQuestion["Onde"][1], shortQuestion["fica"][1]);
  EXPECT_LT(shortQuestion["fica"][2], shortQuestion["fica"][0]);
  auto pause = melody("Comprei p\xE3o, queijo e frutas.");
  EXPECT_GT(pause["p\xE3o"][2], pause["p\xE3o"][1]);
}

// Through the engine's last stage: the stressed vowel of "casa" is 1.45
// times its table value, the consonant after it is back to its own.
TEST_F(BrisaProsodyTest, StressLengthensOnlyTheStressedVowel) {
  ASSERT_TRUE(loadLetterRules(kDir + "portug.nrl"));
  ASSERT_TRUE(loadExceptions(kDir + "portug.exc"));
  Lines phones = buildPhoneLines(transcribeWords({"555|casa"}), 1.0, 1.0);
  releaseLetterRules();
  releaseExceptions();
  std::map<std::string, int> ms;
  for (const std::string& line : phones) {
    std::istringstream fields(line);
    std::string name;
    int duration = 0;
    if (fields >> name >> duration && name[0] != ';') ms[name] = duration;
  }
  EXPECT_EQ(ms["k"], phonemeDuration("k"));
  EXPECT_EQ(ms["a"], phonemeDuration("a") * 145 / 100);
  EXPECT_EQ(ms["z"], phonemeDuration("z"));
  EXPECT_EQ(ms["a2"], phonemeDuration("a2"));
}

}  // namespace

// The engine's whole output for a few sentences with the built voice, to the
// byte: a change to how the voice is stored or read must not change a
// sample.  A deliberate change to the voice, the language files or the
// synthesizer gives a new figure, printed here to be pinned again.
TEST(BrisaVoiceOutput, WaveFileIsPinnedForAFewSentences) {
  TempFolder folder;
  ASSERT_TRUE(folder.enter("brisa_pin"));
  mbrolaSetLibraryName(MBROLA_LIBRARY);
  std::string out = folder.root + "/out.wav";
  brisaSetOutputFile(out);
  bool opened = brisaOpen(kDir + "br4", kDir + "portug.nrl", kDir + "portug.exc", kDir + "portug.abr",
                          kDir + "portug.pro", kDir + "portug.dfn");
  EXPECT_TRUE(opened);
  brisaSetFactors(1.0, 0.6);
  for (const char* text : {"Informe hora de in\xED" "cio (hh:mm:ss):", "Grava\xE7\xE3o terminada \xE0s 10:45.",
                           "Voc\xEA quer gravar outro programa? Digite S ou N."})
    EXPECT_TRUE(brisaSpeak(text)) << text;
  brisaClose();
  brisaSetOutputFile("");
  brisaSetFactors(1.0, 1.0);
  std::string wave = readFile(out);
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : wave) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
  EXPECT_GT(wave.size(), 44u + 32000u);
  EXPECT_EQ(hash, 0xc5eb8230426a2049ull) << std::hex << "0x" << hash << std::dec << ", " << wave.size() << " bytes";
  EXPECT_TRUE(folder.leave());
}
