// Text normalization for the Portuguese engine, and the names of the
// characters.  Owns the word tables and the character names; reads the
// abbreviation table only through abbreviationOf and keeps no other state.
#include "tts/normalize.h"

#include <cstdio>

#include "base/codepage.h"
#include "tts/exceptions.h"

namespace {

// UTF-8 here, turned into Windows-1252 once.  The names of C and D begin
// with a blank, so that a spelled word keeps them apart ("sê", "dê").
const char* const kNames32to126[] = {
    "espaço", "exclamação", "aspas", "sustenido", "cifrão", "porcento", "é comercial", "apóstrofo",
    "abre parênteses", "fecha parênteses", "asterisco", "mais", "vírgula", "traço", "ponto", "barra", "zéro",
    "um", "dois", "três", "quatro", "cinco", "seis", "séte", "oito", "nóve", "dois pontos", "ponto e vírgula",
    "menor que", "igual", "maior que", "interrogação", "arrôba", "a", "bê", " sê", " dê", "é", "éfe", "jê",
    "agá", "i", "jóta", "cá", "éle", "ême", "êne", "ó", "pê", "quê", "érre", "ésse", "tê", "u", "vê",
    "dábliu", "xis", "ípsilon", "zê", "abre colchete", "raiz", "fecha colchete", "circunflexo", "sublinhado",
    "crase", "a", "bê", " sê", " dê", "é", "éfe", "jê", "agá", "i", "jota", "cá", "éle", "ême", "ene", "ó",
    "pê", "quê", "érre", "ésse", "tê", "u", "vê", "dábliu", "xis", "ípsilon", "zê", "abre chave",
    "barra vertical", "fecha chave", "til",
};
// Names of codes 161 to 191, indexed by code minus 161; like the first table they are UTF-8 and
// reach callers only through charName.
const char* const kNames161to191[] = {
    "exclamação reversa", "centavos de dólar", "libras", "símbolo de moeda", "iene", "barra interrompida",
    "parágrafo", "trema", "copyright", "ordinal feminino", "Aspas esquerdas", "negação", "hífen",
    "Marca registrada", "mácron", "grau", "mais ou menos", "elevado ao quadrado", "elevado ao cubo",
    "acento agudo", "mi", "pi", "ponto no meio", "cedilha", "expoente um", "ordinal masculino",
    "aspas direitas", "um quarto", "um meio", "três quartos", "interrogação reversa",
};
// Names of codes 192 to 220, indexed by code minus 192; nameOf also reaches them for the
// lower-case codes 224 to 252.
const char* const kNames192to220[] = {
    "A grave", "A agudo", "A circunflexo", "A com til", "A com trema", "A bola", "A É", "Cê cedilha",
    "É grave", "É agudo", "É circunflexo", "É com trema", "I grave", "I agudo", "I circunflexo",
    "I com trema", "Dê cortado", "N com til", "Ó grave", "Ó agudo", "Ó circunflexo", "Ó com til", "Ó tremado",
    "vezes", "Ó cortado", "U grave", "U agudo", "U circunflexo", "U com trema",
};

// Codes from 224 take the name of the code 32 below, so 233 is named like 201 ("É agudo"), while
// 253 to 255 fall on 221 to 223, which have no name. Codes below 32 and 127 to 160 give "".
std::string nameOf(uint8_t code) {
  if (code >= 32 && code <= 126) return kNames32to126[code - 32];
  if (code >= 161 && code <= 191) return kNames161to191[code - 161];
  if (code >= 192 && code <= 220) return kNames192to220[code - 192];
  if (code >= 224) return nameOf(static_cast<uint8_t>(code - 32));
  return "";
}

}  // namespace

// The 256 names are converted to Windows-1252 once, on the first call, and each call returns a
// copy of one of them.
std::string charName(uint8_t code) {
  static const std::string* const names = [] {
    static std::string table[256];
    for (int c = 0; c < 256; ++c) table[c] = utf8ToAnsi(nameOf(static_cast<uint8_t>(c)));
    return table;
  }();
  return names[code];
}

namespace {

// Cardinal words by digit, in UTF-8, converted by words(). kTens is empty at 0 and 1 because
// groupWords takes 10 to 19 from kTeens, and kHundreds[1] is "cento" because a lone 100 is handled
// separately.
const char* const kUnits[] = {"zero",  "um",   "dois", "três", "quatro",
                              "cinco", "seis", "sete", "oito", "nove"};
const char* const kTeens[] = {"dez",    "onze",      "doze",      "treze",   "quatorze",
                              "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
const char* const kTens[] = {"",         "",         "vinte",   "trinta",  "quarenta",
                             "cinqüenta", "sessenta", "setenta", "oitenta", "noventa"};
const char* const kHundreds[] = {"",           "cento",      "duzentos",   "trezentos",  "quatrocentos",
                                 "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};
// The five groups of three digits from the left; each word ends with its blank.
const char* const kScaleOne[] = {"trilhão ", "bilhão ", "milhão ", "mil ", ""};
// Index 4 is the group below a thousand, which cardinalWordsWith never gives a scale word.
const char* const kScaleMany[] = {"trilhões ", "bilhões ", "milhões ", "mil ", ""};
// Rows: thousands, hundreds, tens, units.
const char* const kOrdinals[4][10] = {
    {"", "milésimo"},
    {"", "centésimo", "ducentésimo", "tricentésimo", "quadrigentésimo", "quingentésimo", "seiscentésimo",
     "septigentésimo", "octigentésimo", "nongentésimo"},
    {"", "décimo", "vigésimo", "trigésimo", "quadragésimo", "quinquagésimo", "sexagésimo", "septuagésimo",
     "octagésimo", "nonagésimo"},
    {"", "primeiro", "segundo", "terceiro", "quarto", "quinto", "sexto", "sétimo", "oitavo", "nono"},
};
// Accented letters in UTF-8. classOf first marks all of them as letters only, then marks the
// kOtherConsonants among them as consonants again.
const char* const kOtherLetters = "ÀÁÂÃÇÉÊÌÍÑÓÔÕÙÚÜàáâãçéêìíñóôõùúü";
const char* const kOtherConsonants = "ÇÑçñ";
// Signs that readSign copies unchanged. A period is copied only when it ends the text or is
// followed by a blank.
const char* const kKeptSigns = " !(),.:;?";

// Fifteen nines, the most that the five three-digit groups of cardinalWordsWith can hold.
constexpr int64_t kLargestNumber = 999999999999999;

// The tables in Windows-1252, made once.
struct AnsiWords {
  NumberWords numbers;
  std::string scaleOne[5], scaleMany[5], ordinals[4][10];
  std::string comma = utf8ToAnsi("vírgula "), point = "ponto ";
};

// Null entries become "". This fills the thousands row of kOrdinals past its second entry.
void fill(std::string* into, const char* const* from, int count) {
  for (int i = 0; i < count; ++i) into[i] = utf8ToAnsi(from[i] ? from[i] : "");
}

// Built on the first call and shared by every later one.
const AnsiWords& words() {
  static const AnsiWords table = [] {
    AnsiWords t;
    fill(t.numbers.units, kUnits, 10);
    fill(t.numbers.teens, kTeens, 10);
    fill(t.numbers.tens, kTens, 10);
    fill(t.numbers.hundreds, kHundreds, 10);
    fill(t.scaleOne, kScaleOne, 5);
    fill(t.scaleMany, kScaleMany, 5);
    for (int row = 0; row < 4; ++row) fill(t.ordinals[row], kOrdinals[row], 10);
    return t;
  }();
  return table;
}

// Vowels carry only kLetter, and other letters carry both flags. A byte with neither flag is a
// sign.
enum : uint8_t { kLetter = 1, kConsonant = 2 };

// The order of the steps matters. A-Z and a-z are first all marked consonants (c + 32 is the lower
// case), then the vowels lose kConsonant, then the accented letters are set to letters only, and
// last Ç Ñ ç ñ, which are also in kOtherLetters, get kConsonant back.
uint8_t classOf(uint8_t c) {
  static const uint8_t* const classes = [] {
    static uint8_t table[256] = {};
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = table[c + 32] = kLetter | kConsonant;
    for (char vowel : std::string("AEIOUaeiou")) table[static_cast<uint8_t>(vowel)] = kLetter;
    for (unsigned char c : utf8ToAnsi(kOtherLetters)) table[c] = kLetter;
    for (unsigned char c : utf8ToAnsi(kOtherConsonants)) table[c] = kLetter | kConsonant;
    return table;
  }();
  return classes[c];
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// g must be three digit characters. "115" gives "cento" + " e " + "quinze", "042" gives "quarenta
// e dois", "100" gives "cem" before "cento" could be used, and "000" gives "".
std::string groupWords(const NumberWords& w, const std::string& g) {
  int h = g[0] - '0', t = g[1] - '0', u = g[2] - '0';
  if (g == "000") return "";
  if (g == "100") return "cem";
  std::string out;
  if (h != 0) {
    out = w.hundreds[h];
    if (t == 0 && u == 0) return out;
    out += " e ";
  }
  if (t == 1) return out + w.teens[u];
  if (t != 0) {
    out += w.tens[t];
    if (u == 0) return out;
    out += " e ";
  }
  if (u != 0) out += w.units[u];
  return out;
}

}  // namespace

const NumberWords& numberWords() { return words().numbers; }

// The value is printed as fifteen zero-padded digits and read as five groups. Each non-zero group
// above the units gets its scale word, singular only for "001", and "e " goes in front of the last
// non-empty group. Example 1000005: groups "000", "000", "001", "000", "005" give "um milhão " and
// "cinco", joined as "um milhão e cinco". A result ending in a scale word keeps its trailing blank
// ("dois mil "). The scale words come from this module's tables whatever w holds.
std::string cardinalWordsWith(const NumberWords& w, int64_t value) {
  if (value < 0 || value > kLargestNumber) return "";
  if (value == 0) return w.units[0];
  char digits[24];
  snprintf(digits, sizeof digits, "%015lld", static_cast<long long>(value));
  std::string groups[5];
  int last = -1;
  for (int i = 0; i < 5; ++i) {
    std::string g(digits + 3 * i, 3);
    groups[i] = groupWords(w, g);
    if (g != "000" && i < 4) groups[i] += " " + (g == "001" ? words().scaleOne : words().scaleMany)[i];
    if (!groups[i].empty()) last = i;
  }
  std::string out;
  for (int i = 0; i < 5; ++i) {
    if (i == last && !out.empty()) out += "e ";
    out += groups[i];
  }
  // "um mil" is said "mil"; "um milhão" stays.
  if (out.rfind("um mil", 0) == 0 && out.rfind("um milh", 0) != 0) out.erase(0, 3);
  return out;
}

std::string cardinalWords(int64_t value) { return cardinalWordsWith(numberWords(), value); }

// Values 1 to 1999 are built from one ordinal word per non-zero digit, thousands to units. For 23
// with 'f' this gives "vigésima terceira", since the feminine replaces each word's final "o".
// Negative values give "" through cardinalWords.
std::string ordinalWords(char gender, int64_t value) {
  if (value >= 2000 || value < 0) return cardinalWords(value);
  if (value == 0) return numberWords().units[0];
  const int digits[4] = {int(value / 1000), int(value / 100 % 10), int(value / 10 % 10), int(value % 10)};
  std::string out;
  for (int place = 0; place < 4; ++place) {
    if (digits[place] == 0) continue;
    std::string word = words().ordinals[place][digits[place]];
    if (gender == 'f') word.back() = 'a';
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

namespace {

// The text being normalized, the place reached (0-based) and what is made.
struct Scan {
  // Not always the caller's text: normalizeText replaces a single character by its name first.
  std::string text;
  size_t pos = 0;
  std::string out;

  // These helpers answer false past the end of the text instead of reading out of range.
  bool is(size_t at, char c) const { return at < text.size() && text[at] == c; }
  bool digitAt(size_t at) const { return at < text.size() && isDigit(text[at]); }
  bool startsHere(const char* what) const { return text.compare(pos, std::string(what).size(), what) == 0; }
};

// A run of digits holding a hyphen is read digit by digit ("12-3").
bool readDigitsAndHyphens(Scan& s, std::string& result) {
  // The run is only looked at, and pos moves only when a hyphen is found, so a plain number is
  // left for readValue. "12-3" gives " um dois traço três", each piece after a blank.
  size_t end = s.pos;
  while (s.digitAt(end) || s.is(end, '-')) ++end;
  if (s.text.substr(s.pos, end - s.pos).find('-') == std::string::npos) return false;
  for (; s.pos < end; ++s.pos) {
    char c = s.text[s.pos];
    result += " " + (c == '-' ? charName('-') : numberWords().units[c - '0']);
  }
  return true;
}

// "." followed by exactly three digits, then the end or something else.
bool isThousandsSeparator(const Scan& s, size_t at) {
  // So "1.000" is one number, while the period in "3.14" or "1.0005" ends the number and "3.14" is
  // left to readNumbers as a decimal.
  return s.is(at, '.') && s.digitAt(at + 1) && s.digitAt(at + 2) && s.digitAt(at + 3) && !s.digitAt(at + 4);
}

// A digit that would take the value past the largest number is left for
// the next number, so a longer run of digits is read in pieces.
int64_t readValue(Scan& s) {
  // The test stops before value * 10 + digit would pass kLargestNumber: after fifteen nines, a
  // sixteenth nine breaks the loop and starts the next number. Thousands separators are stepped
  // over without adding to the value.
  int64_t value = 0;
  while (s.pos < s.text.size()) {
    if (s.digitAt(s.pos)) {
      int digit = s.text[s.pos] - '0';
      if (value > (kLargestNumber - digit) / 10) break;
      value = value * 10 + digit;
    } else if (!isThousandsSeparator(s, s.pos)) {
      break;
    }
    ++s.pos;
  }
  return value;
}

// A sign after the digits that makes the number an ordinal, with the gender it gives and an ending
// added after the words.
struct OrdinalMark {
  const char* mark;
  char gender;
  const char* ending;
};
// The plural forms are not taken by the singular ones, since "o." does not match "os.".
const OrdinalMark kOrdinalMarks[] = {{"\xBA", 'm', ""},  {"\xAA", 'f', ""},   {"o.", 'm', ""},
                                     {"a.", 'f', ""},    {"os.", 'm', "s"},   {"as.", 'f', "s"}};

// Each leading zero that still has a digit after it is said as "zero", so "007" gives "zero zero
// sete" and "0" alone gives "zero". The ordinal marks are checked only when the number is not
// followed by a blank: "2a." gives "segunda" and "3os." gives "terceiros".
std::string readNumber(Scan& s) {
  std::string result;
  if (readDigitsAndHyphens(s, result)) return result;
  std::string zeros;
  for (; s.is(s.pos, '0') && s.digitAt(s.pos + 1); ++s.pos) zeros += numberWords().units[0] + " ";
  int64_t value = readValue(s);
  if (s.pos < s.text.size() && s.text[s.pos] != ' ') {
    for (const OrdinalMark& m : kOrdinalMarks) {
      if (!s.startsHere(m.mark)) continue;
      s.pos += std::string(m.mark).size();
      return ordinalWords(m.gender, value) + m.ending;
    }
  }
  return zeros + cardinalWords(value);
}

// A number and the decimal parts joined to it by "," or ".".
void readNumbers(Scan& s) {
  // Each part ends with a blank, so "3,14" gives "três vírgula quatorze ". A comma or period not
  // followed by a digit ends the number and is left for readSign.
  s.out += readNumber(s) + " ";
  while (s.pos + 1 < s.text.size() && (s.is(s.pos, ',') || s.is(s.pos, '.')) && s.digitAt(s.pos + 1)) {
    s.out += s.text[s.pos] == ',' ? words().comma : words().point;
    ++s.pos;
    s.out += readNumber(s) + " ";
  }
}

// A word of letters (hyphens inside taken along); one of consonants only is
// spelled, unless it is an abbreviation written with its period.
std::string readWord(Scan& s) {
  // A hyphen right after a letter is taken into the word, so "guarda-chuva" stays one word. A
  // consonant-only word followed by a period is kept whole when abbreviationOf knows it, so that
  // readWordOrAbbreviation can expand it; otherwise each of its characters is replaced by its
  // name.
  size_t start = s.pos;
  bool consonantsOnly = true;
  while (s.pos < s.text.size() && (classOf(s.text[s.pos]) & kLetter)) {
    if (!(classOf(s.text[s.pos]) & kConsonant)) consonantsOnly = false;
    ++s.pos;
    if (s.is(s.pos, '-')) ++s.pos;
  }
  std::string w = s.text.substr(start, s.pos - start);
  if (!consonantsOnly || (s.is(s.pos, '.') && !abbreviationOf(w).empty())) return w;
  std::string spelled;
  for (unsigned char c : w) spelled += charName(c);
  return spelled;
}

// The expansion needs the period and then a blank. The period is consumed so it is not read as a
// sign, and the blank stays. At the very end of the text the word is kept as written and readSign
// copies its period.
void readWordOrAbbreviation(Scan& s) {
  std::string w = readWord(s);
  if (s.is(s.pos, '.') && s.is(s.pos + 1, ' ')) {
    std::string expansion = abbreviationOf(w);
    if (!expansion.empty()) {
      s.out += expansion;
      ++s.pos;
      return;
    }
  }
  s.out += w;
}

// A character without a name, such as most codes below 32, becomes two blanks.
void readSign(Scan& s) {
  if (s.startsHere("...")) {
    s.out += "... ";
    s.pos += 3;
    return;
  }
  unsigned char c = s.text[s.pos];
  if (c == '.' && s.pos + 1 < s.text.size() && s.text[s.pos + 1] != ' ') s.out += " ponto ";
  else if (std::string(kKeptSigns).find(static_cast<char>(c)) != std::string::npos) s.out += c;
  else if (c != '\t' && c != '\n' && c != '\r') s.out += " " + charName(c) + " ";
  ++s.pos;
}

// A hyphen with a blank on each side is a pause, said as a comma.
bool isSpacedHyphen(const Scan& s) {
  // The pos > 0 test keeps pos - 1 in range.
  return s.pos > 0 && s.is(s.pos - 1, ' ') && s.is(s.pos, '-') && s.is(s.pos + 1, ' ');
}

}  // namespace

// The order of the tests decides. A spaced hyphen becomes a comma before it could be a minus, "-5"
// becomes "menos cinco", and a run starting with a digit goes to readNumbers before letters are
// tried. A one-character text is first replaced by its name and that name normalized, so "%" gives
// "porcento".
std::string normalizeText(const std::string& text) {
  Scan s;
  s.text = text.size() == 1 ? charName(static_cast<uint8_t>(text[0])) : text;
  while (s.pos < s.text.size()) {
    uint8_t c = s.text[s.pos];
    if (isSpacedHyphen(s)) {
      s.out += ',';
      ++s.pos;
    } else if (c == '-' && s.digitAt(s.pos + 1)) {
      s.out += "menos ";
      ++s.pos;
    } else if (isDigit(c)) {
      readNumbers(s);
    } else if (classOf(c) & kLetter) {
      readWordOrAbbreviation(s);
    } else {
      readSign(s);
    }
  }
  return s.out;
}

// Uses the same classes that normalizeText uses to read words.
bool isPortugueseLetter(uint8_t c) { return classOf(c) & kLetter; }
