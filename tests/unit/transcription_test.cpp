#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "speech/transcription.h"

namespace {

std::string crlfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// One rule letter per context symbol, so each row below shows one symbol
// holding or failing; letters under no test have plain rules.  The first
// lines must all be refused or skipped.
const std::vector<std::string> kRuleLines = {
    ";(M)=bad",
    "M)=noopen",
    "(M=noclose",
    "()=empty",
    "(m)=lower",
    "(~)=tilde",
    "(\xC7)=cedilla",
    "",
    "(B)#N=B1",
    "(C)_=C0",  // "_" on the right is a literal
    "(C)%=C1",
    "%(D)=D1",
    "(F)&A=F1",
    "&(G)=G0",  // "&" on the left is a literal
    "(G)*T=G1",
    "(H)+N=H1",
    "(J)[=J1",
    "(K)\\A=K1",
    "(M)A=M1|a comment",
    "T(P)=P1",
    "N#(Q)=Q1",
    "N](V)=V1",
    "T_(X)=X2",
    "_(X)=X1",
    "A|(Z)=Z1",
    "TTTTTTT(RRRRRRR)SSSSSSS=0123456789ABCDEF|fields cut to 5, 5, 5 and 11",
    "(LHA)=lha",
    "(LH)=lh",
    "(A)=a", "(E)=e", "(I)=y", "(O)=too", "(L)=l", "(N)=n", "(R)=r", "(S)=s", "(T)=t",
};

const std::string kLongAliasWord(250, 'q');
const std::vector<std::string> kAliasLines = {
    "casa=kaza|the plural is peeled",
    "casa=kasa",
    "ontem = onten",
    "semigual",
    "x=",
    "pode=po^de",
    kLongAliasWord + "=abcdefgh",
};

class TranscriptionTest : public ::testing::Test {
protected:
  TempFolder folder;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("transcription_test"));
    writeFile("regras.rgr", crlfLines(kRuleLines));
    writeFile("portug.exc", crlfLines(kAliasLines));
    ASSERT_TRUE(loadRecordedVoiceRules("regras.rgr"));
    ASSERT_TRUE(loadRecordedVoiceAliases("portug.exc"));
  }
  void TearDown() override {
    releaseRecordedVoiceRules();
    releaseRecordedVoiceAliases();
    EXPECT_TRUE(folder.leave());
  }
};

struct Case {
  std::string input, expected;
};

void expectTranscriptions(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(transcribeForRecordedVoice(c.input), c.expected) << c.input;
}

TEST(RecordedVoicePreprocess, RewritesIntoLettersAndMarks) {
  const std::vector<Case> cases = {
      {"A\xE7\xE3o", "Assa~o"},                // Ação
      {"\x9B", std::string(" \0 ", 3)},        // no mapping: a word of its own
      {"\x85\xA0\x87\xD5", "a`a'sso~"},
      {"\xD8\x98\xAE\xAB\xA8", "0y-\"\xAA?"},
      {"water W kayak y Y", "uater W kaiak y Y"},
      {"\xE1w", "a'w"},                        // the neighbour is looked at before it is rewritten
      {"d'agua D'x l'a", "dagua Dx l'a"},
      {"a\tb\x01\r\n", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(recordedVoicePreprocess(c.input), c.expected) << c.input;
}

TEST(RecordedVoiceStress, FollowsTheScanFromTheWordEnd) {
  const std::vector<Case> cases = {
      {"casa", "cAsa"},     {"casas", "cAsas"},   {"tatu", "tatU"},     {"pai", "pAi"},
      {"papel", "papEl"},   {"falar", "falAr"},   {"homem", "hOmem"},   {"batom", "batOm"},
      {"jardim", "jardIm"}, {"lapis", "lapIs"},   {"sol", "sOl"},       {"rainha", "raInha"},
      {"caindo", "caIndo"}, {"saida", "sAida"},   {"avida", "avIda"},   {"aguia", "aguIa"},
      {"guai", "guaI"},
      // Reached at the first letter, or nothing to scan: unmarked.
      {"ela", "ela"},       {"livro", "livro"},   {"ontem", "ontem"},   {"bom", "bom"},
      {"bcd", "bcd"},
  };
  for (const Case& c : cases) EXPECT_EQ(recordedVoiceMarkStress(c.input, false), c.expected) << c.input;
  EXPECT_EQ(recordedVoiceMarkStress("casa", true), "casa");
}

TEST_F(TranscriptionTest, ContextSymbolsOnEachSide) {
  expectTranscriptions({
      {"ban", "[B1/a/n]"},        {"ba~n", "[B1/a/ /_~/n]"},  {"bna", "[ /_B/n/a]"},         // right #
      {"ac", "[a/C1]"},           {"act", "[a/ /_C/t]"},      {"ca", "[ /_C/a]"},            // right %, _
      {"da", "[D1/a]"},           {"tda", "[t/ /_D/a]"},                                     // left %
      {"fla", "[F1/l/a]"},        {"fta", "[ /_F/t/a]"},                                     // right &
      {"gta", "[G1/t/a]"},        {"gla", "[ /_G/l/a]"},      {"lgta", "[l/G1/t/a]"},       // right *, left &
      {"hen", "[H1/e/n]"},        {"he'n", "[H1/e/ /_'/n]"},  {"han", "[ /_H/a/n]"},         // right +
      {"jta", "[J1/t/a]"},        {"aj", "[a/J1]"},           {"jha", "[ /_J/ /_H/a]"},      // right [
      {"ksa", "[K1/s/a]"},        {"ka", "[K1/a]"},           {"kta", "[ /_K/t/a]"},         // right \ (optional s)
      {"ma", "[M1/a]"},           {"me", "[ /_M/e]"},                                        // right literal
      {"tpa", "[t/P1/a]"},        {"pa", "[ /_P/a]"},                                        // left literal
      {"naq", "[n/a/Q1]"},        {"na~q", "[n/a/ /_~/Q1]"},  {"nqa", "[n/ /_Q/a]"},         // left #
      {"taq", "[t/a/ /_Q]"},
      {"nav", "[n/a/V1]"},        {"na~v", "[n/a/ /_~/V1]"},  {"nev", "[n/e/ /_V]"},         // left ]
      {"tax", "[t/a/X2]"},        {"ax", "[a/X1]"},           {"xa", "[X1/a]"},              // left _
      {"a~x", "[a/ /_~/X1]"},     {"atx", "[a/t/ /_X]"},
      {"anza", "[a/n/Z1/a]"},     {"nza", "[n/ /_Z/a]"},      {"atza", "[a/t/ /_Z/a]"},      // left |
  });
}

TEST_F(TranscriptionTest, MatchesAdvanceAndMarkTheStressedUnit) {
  expectTranscriptions({
      {"lha", "[lha]"},
      {"alh", "[a/lh]"},  // the longer match would run past the word end
      {"tttttrrrrrsssssa", "[t/t/t/t/t/0123456789A/s/s/s/s/s/a]"},
      {"sol", "[s/tOo/l]"},
      {"til", "[t/y/l]"},  // a unit without a vowel stays as it is
  });
}

TEST_F(TranscriptionTest, WordsSpelledReplacedOrRuled) {
  expectTranscriptions({
      {"bcd", "[ /_b][ /_c][ /_d]"},
      {"\x9B", std::string("[ /_\0]", 6)},
      {"bcd ma, 1", "[ /_b][ /_c][ /_d][M1/a][ /_,][ /_1]"},
      {"A\xE7\xE3o", "[a/s/s/a/ /_~/too]"},     // accented: no stress
      {"CASAS", "[K1/A/ /_Z/a/s]"},             // kazas, then kAzas
      {"x ma", "[M1/a]"},                        // an empty alias silences the word
      {"pode", "[ /_P/too/ /_^/ /_D/e]"},        // the alias's accent keeps stress off
  });
}

TEST_F(TranscriptionTest, AliasesAreTakenAsWritten) {
  const std::vector<Case> cases = {
      {"casa", "kaza"},        {"casas", "kazas"},    {"casasm", "kazasm"}, {"sm", "sm"},
      {"ontem", "ontem"},      {"ontem ", " onten"},  {"semigual", "semigual"},
      {"Casa", "Casa"},        {kLongAliasWord, "abcd"},  // the line is cut at 255
  };
  for (const Case& c : cases) EXPECT_EQ(recordedVoiceReplaceAlias(c.input), c.expected) << c.input;
}

TEST_F(TranscriptionTest, AliasListHoldsFifteenThousandEntries) {
  std::string text = "\n";  // empty lines are no entries
  for (int n = 1; n <= 15000; ++n) text += "w" + std::to_string(100000 + n) + "=a" + std::to_string(n) + "\n";
  text += "aaa=beyond\n";
  writeFile("big.exc", text);
  ASSERT_TRUE(loadRecordedVoiceAliases("big.exc"));
  EXPECT_EQ(recordedVoiceReplaceAlias("w100001"), "a1");
  EXPECT_EQ(recordedVoiceReplaceAlias("w115000"), "a15000");
  EXPECT_EQ(recordedVoiceReplaceAlias("aaa"), "aaa");
}

TEST_F(TranscriptionTest, LongRunsAreCutIntoWordsWithoutLoss) {
  std::string run;
  for (int n = 0; n < 150; ++n) run += "ta";
  std::string out = transcribeForRecordedVoice(run);
  ASSERT_EQ(out.front(), '[');
  ASSERT_EQ(out.back(), ']');
  const size_t cut = out.find("][");
  ASSERT_NE(cut, std::string::npos);
  EXPECT_EQ(out.find("][", cut + 1), std::string::npos);
  std::string letters;
  for (char c : out)
    if (c != '[' && c != ']' && c != '/') letters += char(std::tolower(c));
  EXPECT_EQ(letters, run);
  EXPECT_EQ(std::count(out.begin(), out.begin() + cut, '/'), 254);  // 255 units in the first word
  // A mark right at the cut stays with its run instead of becoming a word.
  std::string spelledRun;
  for (int n = 0; n < 255; ++n) spelledRun += "[ /_t]";
  EXPECT_EQ(transcribeForRecordedVoice(std::string(255, 't') + "~o"), spelledRun + "[ /_~/too]");
}

TEST_F(TranscriptionTest, UnreadableFilesEmptyTheTables) {
  EXPECT_FALSE(loadRecordedVoiceRules("missing.rgr"));
  EXPECT_FALSE(loadRecordedVoiceAliases("missing.exc"));
  EXPECT_EQ(transcribeForRecordedVoice("ma casa"), "[ /_M/ /_A][ /_C/ /_A/ /_S/ /_A]");
  ASSERT_TRUE(loadRecordedVoiceRules("regras.rgr"));
  releaseRecordedVoiceRules();
  EXPECT_EQ(transcribeForRecordedVoice("ma"), "[ /_M/ /_A]");
}

}  // namespace
