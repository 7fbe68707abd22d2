/*
 * Tests loading and lookup of the exception table and the abbreviation table from files written in
 * a temporary folder. Literals are turned into ANSI before writing and lookup, and results are
 * turned back for comparison. TearDown releases both tables so no entries reach the next test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/codepage.h"
#include "temp_folder.h"
#include "tts/exceptions.h"

namespace {

std::string ansi(const std::string& utf8) { return utf8ToAnsi(utf8); }

class ExceptionTables : public ::testing::Test {
 protected:
  TempFolder dir;
  void SetUp() override { ASSERT_TRUE(dir.enter("exceptions_test")); }
  void TearDown() override {
    releaseExceptions();
    releaseAbbreviations();
    EXPECT_TRUE(dir.leave());
  }
};

// Numbered lines "<prefix>00001=<alias>" from first to last.
std::string numberedLines(const char* prefix, int first, int last, const char* alias) {
  std::string text;
  char line[64];
  for (int i = first; i <= last; ++i) {
    snprintf(line, sizeof line, "%s%05d=%s\n", prefix, i, alias);
    text += line;
  }
  return text;
}

// Lookups are in upper case, and the endings S and SM are taken off and added back, so CASASM
// gives KAZASM; a blank before "=" stays in the key, text from "|" on is cut, the first RIO wins,
// a line without "=" adds nothing, and a form is cut to 253 characters.
TEST_F(ExceptionTables, RespellingsAndTheirPeeledEndings) {
  writeFile("portug.exc", ansi("sol=SOU|x|y\ncasa=kaza\n\nONTEM = ONTEN\nlua\nação=assão\nmar=MAH\r\n"
                               "rio=RIU\nRIO=RIOO\nx=" + std::string(300, 'y') + "\n"));
  ASSERT_TRUE(loadExceptions("portug.exc"));
  const struct {
    const char* word;
    std::string form;
  } cases[] = {
      {"CASA", "KAZA"},    {"CASAS", "KAZAS"},   {"CASASM", "KAZASM"}, {"CASAR", "CASAR"},
      {"SOL", "SOU"},      {"SOLS", "SOUS"},     {"SSM", "SSM"},       {"MS", "MS"},
      {"ONTEM", "ONTEM"},  {"ONTEM ", " ONTEN"}, {"LUA", "LUA"},       {"MAR", "MAH"},
      {"AÇÃO", "ASSÃO"},   {"RIO", "RIU"},       {"X", std::string(253, 'Y')},
  };
  for (const auto& c : cases) EXPECT_EQ(ansiToUtf8(exceptionForm(ansi(c.word))), c.form) << c.word;
  releaseExceptions();
  EXPECT_EQ(exceptionForm("CASAS"), "CASAS");
}

TEST_F(ExceptionTables, ExceptionListHoldsFifteenThousand) {
  // The first line is blank; of entries 1 to 15001, only 15000 are kept, and a failed load leaves
  // no table.
  writeFile("portug.exc", "\n" + numberedLines("W", 1, 15001, "FOUND"));
  ASSERT_TRUE(loadExceptions("portug.exc"));
  EXPECT_EQ(exceptionForm("W00001"), "FOUND");
  EXPECT_EQ(exceptionForm("W15000"), "FOUND");
  EXPECT_EQ(exceptionForm("W15001"), "W15001");
  EXPECT_FALSE(loadExceptions("missing.exc"));
  EXPECT_EQ(exceptionForm("W00001"), "W00001");
}

TEST_F(ExceptionTables, Abbreviations) {
  // Blanks are trimmed and ";" lines skipped, the first SR wins and matching ignores case,
  // including Ç; a line without "=" is stored under an empty key, and expansions are cut to 999
  // characters.
  writeFile("portug.abr", ansi("  ; a comment\n\n  sr =  Senhor  \nSR=Outro\r\nção=coisa\n;x=no\nsem igual\n"
                               "av=" + std::string(1200, 'v') + "\n"));
  ASSERT_TRUE(loadAbbreviations("portug.abr"));
  const struct {
    const char* word;
    std::string expansion;
  } cases[] = {
      {"sR", "Senhor"}, {"SR", "Senhor"}, {"ÇãO", "coisa"},  {";X", ""},
      {"nada", ""},     {"", "sem igual"}, {"Av", std::string(999, 'v')},
  };
  for (const auto& c : cases) EXPECT_EQ(ansiToUtf8(abbreviationOf(ansi(c.word))), c.expansion) << c.word;
  EXPECT_FALSE(loadAbbreviations("missing.abr"));
  EXPECT_EQ(abbreviationOf("SR"), "");
}

TEST_F(ExceptionTables, AbbreviationTableHoldsTwoThousand) {
  // Keys are written in lower case and found in upper case; of 2001 entries, only 2000 are kept.
  writeFile("portug.abr", "; the first line is no entry\n" + numberedLines("k", 1, 2001, "x"));
  ASSERT_TRUE(loadAbbreviations("portug.abr"));
  EXPECT_EQ(abbreviationOf("K02000"), "x");
  EXPECT_EQ(abbreviationOf("K02001"), "");
}

}  // namespace
