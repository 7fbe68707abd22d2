// Letter-to-phoneme rules: the table loaded from the rule file, the match
// of a rule's letters and contexts at a place in a word, and the
// transcription of words and of whole entry lists.  Owns the rule table;
// must not touch the prosody tables or the synthesizer.
#include "tts/letter_rules.h"

#include <climits>
#include <cstring>
#include <fstream>

#include "base/build_options.h"
#include "base/codepage.h"
#include "base/paths.h"
#include "tts/exceptions.h"
#include "tts/stress.h"

namespace {

// Rules keep at most five letters of context on each side and five of match, and store up to 20
// output characters, of which transcribeWord uses only the first 11.
constexpr size_t kContextWidth = 5, kMatchWidth = 5, kOutputWidth = 20, kOutputUsed = 11;

// One rule, read as "left(match)right=output": the match letters are replaced by output when both
// contexts hold; an "&" in output separates one phoneme line from the next.
struct LetterRule {
  std::string left, match, right, output;
};

// Bucketed by the raw byte of the match's first letter and kept in file order, so ruleAt takes the
// first matching rule of a bucket.
std::vector<LetterRule> ruleTable[256];  // by the match's first character

// ---- loading --------------------------------------------------------------

// "left(match)right=output|..."; each part keeps at most its width.
bool splitRule(const std::string& line, LetterRule& rule) {
  // Without "(" or a later ")" the line is rejected; without "=" the npos arithmetic makes the min
  // fall back to the width, so the right context runs to the line end and output is empty.
  // Example: "#(CH)+=x" gives left "#", match "CH", right "+", output "x".
  size_t open = line.find('('), close = open == std::string::npos ? open : line.find(')', open + 1);
  if (close == std::string::npos) return false;
  size_t equals = line.find('=', close + 1);
  size_t bar = equals == std::string::npos ? equals : line.find('|', equals + 1);
  rule.left = line.substr(0, std::min(open, kContextWidth));
  rule.match = line.substr(open + 1, std::min(close - open - 1, kMatchWidth));
  rule.right = line.substr(close + 1, std::min(equals - close - 1, kContextWidth));
  rule.output = equals == std::string::npos ? "" : line.substr(equals + 1, std::min(bar - equals - 1, kOutputWidth));
  // An empty match, as in "()=x", or one starting with a control byte is dropped.
  return !rule.match.empty() && static_cast<uint8_t>(rule.match[0]) >= 32;
}

// ---- character classes ----------------------------------------------------

bool inSet(uint8_t c, const char* set) { return c != 0 && strchr(set, c); }

bool isVowel(uint8_t c) {
  return inSet(c, "AEIOUaeiou\xC0\xC1\xC2\xC3\xC9\xCA\xCC\xCD\xD3\xD4\xD5\xD9\xDA\xDC"
                  "\xE0\xE1\xE2\xE3\xE9\xEA\xEC\xED\xF3\xF4\xF5\xF9\xFA\xFC");
}
bool isConsonant(uint8_t c) {
  return inSet(c, "BCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz\xC7\xD1\xE7\xF1");
}
bool isBackVowel(uint8_t c) { return inSet(c, "AOao\xC1\xC2\xD3\xD4\xE1\xE2\xF3\xF4"); }
bool isFrontVowel(uint8_t c) { return inSet(c, "EIei\xC9\xCD\xE9\xED"); }
bool isLiquid(uint8_t c) { return inSet(c, "LRlr"); }
bool isSonorant(uint8_t c) { return inSet(c, "LMNRZlmnrz"); }
bool isFinalConsonant(uint8_t c) { return inSet(c, "NRSnrs"); }
// Only ASCII letters are raised; bytes above 127 pass unchanged, so rule letters for them must be
// written as they stand in the upper-cased word.
uint8_t upCase(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

// ---- matching -------------------------------------------------------------

struct Word {
  // Holds a reference, so a Word must not outlive its string.
  const std::string& text;
  int length() const { return static_cast<int>(text.size()); }
  uint8_t at(int j) const { return static_cast<uint8_t>(text[j - 1]); }  // 1-based
  bool has(int j) const { return j >= 1 && j <= length(); }
};

bool literal(const Word& w, int& j, char symbol, int step) {
  if (!w.has(j) || upCase(w.at(j)) != static_cast<uint8_t>(symbol)) return false;
  j += step;
  return true;
}

// One symbol of a class that consumes its letter.
bool consume(const Word& w, int& j, bool (*member)(uint8_t), int step) {
  if (!w.has(j) || !member(w.at(j))) return false;
  j += step;
  return true;
}

// j walks leftwards from the letter before the match; "%" (word start) and "_" at word start do
// not move j.
bool leftSymbol(const Word& w, int& j, char symbol) {
  switch (symbol) {
    case '#': return consume(w, j, isVowel, -1);
    case '%': return j < 1;
    case ']': return consume(w, j, isBackVowel, -1);
    case '_': return j < 1 || consume(w, j, isVowel, -1);
    case '|': return consume(w, j, isFinalConsonant, -1);
    default: return literal(w, j, symbol, -1);
  }
}

// "*" and "[" test the next letter without consuming it; "\\" always holds and consumes one S if
// present, making a plural S optional.
bool rightSymbol(const Word& w, int& j, char symbol) {
  switch (symbol) {
    case '#': return consume(w, j, isVowel, 1);
    case '%': return j > w.length();
    case '&': return consume(w, j, isSonorant, 1);
    case '*': return w.has(j) && isConsonant(w.at(j)) && !isLiquid(w.at(j));
    case '+': return consume(w, j, isFrontVowel, 1);
    case '[': return !w.has(j) || (isConsonant(w.at(j)) && upCase(w.at(j)) != 'H');
    case '\\': return !w.has(j) || upCase(w.at(j)) != 'S' || (++j, true);
    default: return literal(w, j, symbol, 1);
  }
}

// The left context is written in reading order but checked from its last symbol backwards, so the
// symbol nearest the match is tested first.
bool matches(const LetterRule& rule, const Word& w, int i) {
  for (size_t k = 0; k < rule.match.size(); ++k)
    if (!w.has(i + int(k)) || upCase(w.at(i + int(k))) != static_cast<uint8_t>(rule.match[k])) return false;
  int j = i - 1;
  for (size_t k = rule.left.size(); k-- > 0;)
    if (!leftSymbol(w, j, rule.left[k])) return false;
  j = i + static_cast<int>(rule.match.size());
  for (char symbol : rule.right)
    if (!rightSymbol(w, j, symbol)) return false;
  return true;
}

const LetterRule* ruleAt(const Word& w, int i) {
  for (const LetterRule& rule : ruleTable[w.at(i)])
    if (matches(rule, w, i)) return &rule;
  return nullptr;
}

// ---- the stage -------------------------------------------------------------

const char* pauseFor(char mark) {
  switch (mark) {
    case ',': return "_,";
    case ':': return "_:";
    case ';': return "_;";
    case '.': return "_.";
    case '(': return "_(";
    case ')': return "_)";
    case '!': return "_!";
    case '?': return "_?";
    default: return nullptr;
  }
}

// Every entry first yields a ";" comment line holding the entry, which linkWords uses as the word
// boundary; the word is what follows the first four characters. An empty word gives a "__" pause
// and an empty line, a space gives only the comment line.
void transcribeEntry(const std::string& entry, std::vector<std::string>& lines) {
  lines.push_back(";" + entry);
  std::string word = ansiUpperCase(entry.size() > 4 ? entry.substr(4) : "");
  if (word.empty()) {
    lines.push_back("__");
    lines.push_back("");
  } else if (inSet(static_cast<uint8_t>(word[0]), " !(),.:;?")) {
    if (const char* pause = pauseFor(word[0])) lines.push_back(pause);
  } else {
    word = exceptionForm(word);
    // Function words get stress 0, which transcribeWord treats as unstressed.
    transcribeWord(word, isFunctionWord(word) ? 0 : stressPosition(word), lines);
  }
}

// A leading "¨" (and ">", except in the earlier build) is not the sound.
bool beginsWithVowelSound(std::string phoneme) {
  bool stressMark = buildOptions().liaisonSkipsStressMark && phoneme.rfind(">", 0) == 0;
  if (phoneme.rfind("\xA8", 0) == 0 || stressMark) phoneme.erase(0, 1);
  return !phoneme.empty() && inSet(static_cast<uint8_t>(phoneme[0]), "aeiouwy");
}

// A word's final r2 or s2 runs on into a next word that begins with a
// vowel: "mar azul", "os olhos".
void linkWords(std::vector<std::string>& lines) {
  // Since every word ends with an empty line (see transcribeWord), lines[m-2] is the previous
  // word's last phoneme. Example: "m",">a","r2","",";…azul","a" turns "r2" into "r"; a punctuation
  // entry between the words puts its own lines there and blocks the change.
  for (size_t m = 3; m + 1 < lines.size(); ++m) {
    if (lines[m].empty() || lines[m][0] != ';' || !beginsWithVowelSound(lines[m + 1])) continue;
    std::string& last = lines[m - 2];
    if (last == "r2") last = "r";
    else if (last == "s2") last = "z";
  }
}

}  // namespace

// The table is emptied before opening, so a missing file leaves no rules; malformed lines are
// skipped and the load still succeeds.
bool loadLetterRules(const std::string& fileName) {
  releaseLetterRules();
  std::ifstream in(hostPath(fileName), std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    LetterRule rule;
    if (line.empty() || line[0] == ';' || !splitRule(line, rule)) continue;
    ruleTable[static_cast<uint8_t>(rule.match[0])].push_back(rule);
  }
  return true;
}

void releaseLetterRules() {
  for (auto& rules : ruleTable) rules.clear();
}

// The stress mark goes before the first phoneme made at or after the
// stressed letter, once.
void transcribeWord(const std::string& word, int stress, std::vector<std::string>& lines) {
  // A stress below 1 becomes INT_MAX, so no mark is ever placed.
  Word w{word};
  if (stress < 1) stress = INT_MAX;
  std::string pending;
  for (int i = 1; i <= w.length();) {
    const LetterRule* rule = ruleAt(w, i);
    // A position with no matching rule advances one letter and produces nothing.
    std::string output = rule ? rule->output.substr(0, kOutputUsed) : "";
    for (char c : output) {
      // The mark is placed on the first output character produced at or after the stressed letter;
      // letters with empty output pass the mark on. Example: "MAR" with stress 2 gives "m", ">a",
      // "r2".
      if (i >= stress) pending += '>', stress = INT_MAX;
      if (c == '&') lines.push_back(pending), pending.clear();
      else pending += c;
    }
    if (!output.empty()) lines.push_back(pending), pending.clear();
    i += rule ? static_cast<int>(rule->match.size()) : 1;
  }
  // Each non-empty output flushes pending, so this final line is always empty.
  lines.push_back(pending);
}

std::vector<std::string> transcribeWords(const std::vector<std::string>& entries) {
  std::vector<std::string> lines;
  for (const std::string& entry : entries) transcribeEntry(entry, lines);
  // A closing pause follows the last word before the liaison pass runs over all lines.
  lines.push_back("__");
  linkWords(lines);
  return lines;
}

bool isFunctionWord(const std::string& word) {
  static const char* const kWords[] = {"POR", "DAS", "DOS", "COM", "N\xC3O", "SIM"};
  // Words of up to two bytes and the six listed words count as function words and get no stress
  // mark.
  if (word.size() <= 2) return true;
  for (const char* w : kWords)
    if (word == w) return true;
  return false;
}
