#include <gtest/gtest.h>

#include <string>

#include "base/codepage.h"
#include "temp_folder.h"
#include "tts/exceptions.h"
#include "tts/normalize.h"

namespace {

// The expectations are written in UTF-8; the engine works in Windows-1252.
std::string ansi(const std::string& utf8) { return utf8ToAnsi(utf8); }

struct Case {
  const char* in;
  const char* out;
};

void expectNormalized(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(ansiToUtf8(normalizeText(ansi(cases[i].in))), cases[i].out) << "input '" << cases[i].in << "'";
}

TEST(NormalizeText, NumbersSignsAndWords) {
  const Case cases[] = {
      {"5", "cinco"},  // a lone character is first replaced by its name
      {"-3", "menos três "},
      {"um - dois", "um , dois"},
      {"3,14", "três vírgula quatorze "},
      {"1.5", "um ponto cinco "},
      {"007", "zero zero sete "},
      {"1.000", "mil  "},  // the scale word's blank, then the number's
      {"1.000.000 de", "um milhão   de"},  // and the blank of the text itself
      {"1.000x", "mil  xis"},
      {"1.00", "um ponto zero zero "},  // two digits are no thousands
      {"1.0000", "um ponto zero zero zero zero "},
      {"12-3", " um dois traço três "},
      {"2º", "segundo "},
      {"1a.", "primeira "},
      {"3os.", "terceiros "},
      {"2ªx", "segunda xis"},
      {"007º", "sétimo "},  // the ordinal drops the leading zeros
      {"CPF", " sêpêéfe"},
      {"Sr. Silva", "ésseérre. Silva"},
      {"guarda-chuva", "guarda-chuva"},
      {"...", "... "},
      {"x.y", "xis ponto ípsilon"},  // x and y alone are consonant words, spelled
      {"fim.", "fim."},
      {"à", "A grave"},
      {"um\tdois\r\ntres", "umdoistres"},
      {"10%", "dez  porcento "},
      {"ação!", "ação!"},
  };
  expectNormalized(cases, std::size(cases));
}

// The largest number has fifteen digits; a longer run is read in pieces.
TEST(NormalizeText, LongDigitRunsAreReadInPieces) {
  EXPECT_EQ(normalizeText("9999999999999999"), cardinalWords(999999999999999) + " " + "nove ");
  EXPECT_EQ(normalizeText("1000000000000000"), cardinalWords(100000000000000) + " zero ");
}

TEST(NumberWords, Cardinals) {
  const struct {
    int64_t value;
    const char* words;
  } cases[] = {
      {0, "zero"},
      {100, "cem"},
      {21, "vinte e um"},
      {115, "cento e quinze"},
      {1001, "mil e um"},
      {1123, "mil e cento e vinte e três"},
      {2500000, "dois milhões e quinhentos mil "},
      {1000000, "um milhão "},
      {1000000001, "um bilhão e um"},
      {50, "cinqüenta"},
      {999999999999999,
       "novecentos e noventa e nove trilhões novecentos e noventa e nove bilhões novecentos e noventa e nove "
       "milhões novecentos e noventa e nove mil e novecentos e noventa e nove"},
      {-1, ""},
      {1000000000000000, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ansiToUtf8(cardinalWords(c.value)), c.words) << c.value;
}

TEST(NumberWords, Ordinals) {
  const struct {
    char gender;
    int64_t value;
    const char* words;
  } cases[] = {
      {'m', 21, "vigésimo primeiro"},   {'f', 1500, "milésima quingentésima"},
      {'m', 0, "zero"},                 {'f', 1999, "milésima nongentésima nonagésima nona"},
      {'m', 2000, "dois mil "},         {'f', 2001, "dois mil e um"},
      {'m', 10, "décimo"},              {'f', 302, "tricentésima segunda"},
  };
  for (const auto& c : cases) EXPECT_EQ(ansiToUtf8(ordinalWords(c.gender, c.value)), c.words) << c.value;
}

// With the table loaded, an abbreviation followed by its period and a blank
// is expanded, and a consonant word followed by a period is not spelled.
TEST(NormalizeText, AbbreviationsFromTheTable) {
  TempFolder dir;
  ASSERT_TRUE(dir.enter("normalize_test"));
  writeFile("portug.abr", ansi("sr=Senhor\nDRA=Doutora\nEx=exemplo\n"));
  ASSERT_TRUE(loadAbbreviations("portug.abr"));
  const Case cases[] = {
      {"Sr. Silva", "Senhor Silva"},
      {"a dra. Ana", "a Doutora Ana"},
      {"Sr.", "Sr."},             // no blank after the period: not expanded, not spelled
      {"Sr.x", "Sr ponto xis"},
      {"ex. de", "exemplo de"},  // any word, not only consonants
      {"Srs. Silva", "ésseérreésse. Silva"},
  };
  expectNormalized(cases, std::size(cases));
  releaseAbbreviations();
  EXPECT_EQ(normalizeText("Sr. Silva"), ansi("ésseérre. Silva"));
  EXPECT_TRUE(dir.leave());
}

}  // namespace
