// The Portuguese engine's stress placement, rule file and transcription:
// rules written by the test in a small file, words through them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tts/exceptions.h"
#include "tts/letter_rules.h"
#include "tts/stress.h"
#include "temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

TEST(StressTest, AccentOrEndingDecides) {
  struct Case {
    const char* word;
    int position;
  } cases[] = {
      {"caf\xE9", 4},  {"voc\xEA", 4}, {"casa", 2},   {"casas", 2},  {"amor", 3},   {"papel", 4},
      {"feliz", 4},    {"dia", 2},     {"rua", 2},    {"aqui", 4},   {"caqui", 5},  {"falam", 2},
      {"jardim", 5},   {"bom", 2},     {"beira", 2},  {"pnc", 0},    {"CASA", 2},   {"\xC1rvore", 1},
      {"l\xE2mpada", 2}, {"guerra", 3}, {"quase", 3}, {"urubu", 5},  {"t\xE1xi", 2}, {"algu\xE9m", 5},
      {"tatu", 4},     {"pai", 2},     {"fogem", 2},  {"a", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(stressPosition(c.word), c.position) << c.word;
}

class LetterRulesTest : public ::testing::Test {
 protected:
  TempFolder folder;
  void SetUp() override {
    ASSERT_TRUE(folder.enter("letter_rules"));
    writeFile("rules.nrl",
              "; a comment line (A)=zz\n"
              "(CH)=sh\r\n"
              "(C)+=s\n"
              "(C)=k\n"
              "#(S)#=z\n"
              "(S)%=s2\n"
              "(SS)=s\n"
              "(S)=s\n"
              "(R)%=r2\n"
              "%(R)=rr\n"
              "(R)=r\n"
              "(H)=\n"
              "(QU)+=k\n"
              "(X)=k&s\n"
              "(E)%=i2\n"
              "(K)=k\n(A)=a\n(E)=e\n(I)=i\n(O)=o\n(U)=u\n(M)=m\n(P)=p\n(L)=l\n(T)=t\n(D)=d\n(N)=n\n(B)=b\n(F)=f\n"
              "(Z)=abcdefghijklmnop|cut at eleven\n"
              "\n"
              "no parentheses=x\n"
              "()=empty match\n"
              "(\x01)=control\n");
    ASSERT_TRUE(loadLetterRules("rules.nrl"));
    releaseExceptions();
  }
  void TearDown() override {
    releaseLetterRules();
    releaseExceptions();
    EXPECT_TRUE(folder.leave());
  }
  static Lines word(const std::string& text, int stress) {
    Lines lines;
    transcribeWord(text, stress, lines);
    return lines;
  }
};

TEST_F(LetterRulesTest, WordsThroughTheRules) {
  struct Case {
    const char* word;
    int stress;
    Lines lines;
  } cases[] = {
      {"CASA", 2, {"k", ">a", "z", "a", ""}},
      {"CASAS", 2, {"k", ">a", "z", "a", "s2", ""}},
      {"CHAVE", 0, {"sh", "a", "i2", ""}},          // no rule for V: the letter gives nothing
      {"HORA", 0, {"o", "r", "a", ""}},             // H is silent ...
      {"HORA", 1, {">o", "r", "a", ""}},            // ... so its mark goes on the next phoneme
      {"TAXI", 2, {"t", ">a", "k", "s", "i", ""}},  // "k&s" is two lines, the mark on the first
      {"TAXI", 3, {"t", "a", ">k", "s", "i", ""}},
      {"RATO", 2, {"rr", ">a", "t", "o", ""}},
      {"MAR", 2, {"m", ">a", "r2", ""}},
      {"QUE", 0, {"k", "i2", ""}},
      {"CEDO", 0, {"s", "e", "d", "o", ""}},
      {"Z", 0, {"abcdefghijk", ""}},                // outputs are cut at eleven characters
      {"(", 0, {""}},                               // no rule at all
  };
  for (const Case& c : cases) EXPECT_EQ(word(c.word, c.stress), c.lines) << c.word << " " << c.stress;
}

TEST_F(LetterRulesTest, EntriesMarkersPausesFunctionWordsAndLiaison) {
  Lines lines = transcribeWords({"555|", "551|mar", "552|ave", "553|,", "554|mar", "555|tarde", "556| "});
  EXPECT_EQ(lines, (Lines{";555|", "__", "",                               // a sentence boundary
                          ";551|mar", "m", ">a", "r", "",                 // r2 before a vowel is r
                          ";552|ave", ">a", "i2", "",                     // no rule for V
                          ";553|,", "_,",                                 // a pause
                          ";554|mar", "m", ">a", "r2", "",                // before a consonant it stays
                          ";555|tarde", "t", ">a", "r", "d", "i2", "",
                          ";556| ", "__"}));

  // Function words have no stress; "os olhos" links s2 to z.
  lines = transcribeWords({"555|os", "555|olhos", "555|por"});
  EXPECT_EQ(lines, (Lines{";555|os", "o", "z", "", ";555|olhos", ">o", "l", "o", "s2", "", ";555|por", "p", "o",
                          "r2", "", "__"}));
}

TEST_F(LetterRulesTest, ExceptionsRespellBeforeTheRules) {
  writeFile("words.exc", "casa=kasa\n");
  ASSERT_TRUE(loadExceptions("words.exc"));
  Lines lines = transcribeWords({"555|casas"});
  EXPECT_EQ(lines, (Lines{";555|casas", "k", ">a", "z", "a", "s2", "", "__"}));
}

TEST_F(LetterRulesTest, UnreadableFileEmptiesTheTable) {
  EXPECT_FALSE(loadLetterRules("missing.nrl"));
  EXPECT_EQ(word("CASA", 2), Lines{""});
}

TEST(FunctionWordsTest, ShortWordsAndTheListed) {
  for (const char* w : {"A", "DE", "POR", "DAS", "DOS", "COM", "N\xC3O", "SIM"}) EXPECT_TRUE(isFunctionWord(w)) << w;
  for (const char* w : {"CASA", "NAO", "SIMS", "PARA"}) EXPECT_FALSE(isFunctionWord(w)) << w;
}

}  // namespace
