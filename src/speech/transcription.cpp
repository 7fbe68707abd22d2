// The transcription for the recorded voice: preprocessing of the text into
// ASCII letters and marks, word taking, word aliases, stress marking and the
// context rules that name the sound units.  Owns the rule table, the alias
// list and the word buffer; reads its two files only through hostPath.
// Knows nothing of the units' sounds and must not touch the voice's player.
#include "speech/transcription.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/build_options.h"
#include "base/paths.h"

namespace {

constexpr size_t kContextWidth = 5;
constexpr size_t kMatchWidth = 5;
constexpr size_t kOutputWidth = 11;
constexpr unsigned char kFirstRuleCode = 32;
constexpr unsigned char kLastRuleCode = 95;
constexpr size_t kAliasLimit = 15000;
constexpr size_t kAliasLineLimit = 255;
constexpr size_t kWordLimit = 255;
constexpr int kNoRule = -1;

struct Rule {
  std::string left, match, right, output;
};

// The rules stand in file order as one chain; a code's entry is the index of
// the first rule whose match begins with it, and the walk goes on from there
// to the end of the chain.  Rules of other letters met on the way can never
// match, so a letter whose rules are scattered over the file still sees all
// of them, in file order.
std::vector<Rule> rules;
std::vector<int> firstRule(kLastRuleCode - kFirstRuleCode + 1, kNoRule);

struct Alias {
  std::string word, alias;
};
std::vector<Alias> aliases;  // sorted by word, byte order

// The word being transcribed: lower-case letters and marks, at most
// kWordLimit of them, and whether it carries an explicit accent mark.
struct WordBuffer {
  std::string letters;
  bool accented = false;
};
WordBuffer word;

bool in(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isVowel(char c) { return in(c, "AEIOUaeiou"); }
bool isConsonant(char c) { return isLetter(c) && !isVowel(c); }
bool isMark(char c) { return in(c, "\"'^`~"); }
bool isWordCharacter(char c) { return isLetter(c) || isMark(c); }
bool isBackVowel(char c) { return in(c, "AOao"); }
bool isFrontVowel(char c) { return in(c, "EIei"); }
bool isVowelOrMark(char c) { return isVowel(c) || isMark(c); }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// The whole file split into lines without their line ends.
bool readLines(const std::string& fileName, std::vector<std::string>& lines) {
  std::FILE* stream = std::fopen(hostPath(fileName).c_str(), "rb");
  if (!stream) return false;
  std::string text;
  char buffer[65536];
  while (size_t count = std::fread(buffer, 1, sizeof buffer, stream)) text.append(buffer, count);
  std::fclose(stream);
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find('\n', start), text.size());
    size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(text.substr(start, cut - start));
    start = end + 1;
  }
  return true;
}

// The characters from `from` up to `end` (npos: the line end), at most width.
std::string field(const std::string& line, size_t from, size_t end, size_t width) {
  if (from > line.size()) return "";
  return line.substr(from, std::min(std::min(end, line.size()) - from, width));
}

// left "(" match ")" right "=" output ["|" anything], read in that order; a
// missing "=" leaves the rest of the line to the right context and the output
// empty.  Lines without "(" or ")", with an empty match (it would consume
// nothing and stall the walk) or with a match beginning outside the table's
// codes are refused.
bool parseRule(const std::string& line, Rule& rule) {
  size_t open = line.find('(');
  size_t close = open == std::string::npos ? open : line.find(')', open + 1);
  if (close == std::string::npos) return false;
  size_t equals = line.find('=', close + 1);
  size_t bar = equals == std::string::npos ? equals : line.find('|', equals + 1);
  rule.left = field(line, 0, open, kContextWidth);
  rule.match = field(line, open + 1, close, kMatchWidth);
  rule.right = field(line, close + 1, equals, kContextWidth);
  rule.output = equals == std::string::npos ? "" : field(line, equals + 1, bar, kOutputWidth);
  unsigned char first = rule.match.empty() ? 0 : rule.match[0];
  return first >= kFirstRuleCode && first <= kLastRuleCode;
}

// A line without "=" is stored as the word "line|", which no word equals.
Alias aliasEntry(const std::string& line) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) return {line + "|", ""};
  size_t bar = line.find('|', equals + 1);
  return {line.substr(0, equals), field(line, equals + 1, bar, std::string::npos)};
}

const std::string* aliasOf(const std::string& text) {
  auto at = std::lower_bound(aliases.begin(), aliases.end(), text,
                             [](const Alias& entry, const std::string& key) { return entry.word < key; });
  return at != aliases.end() && at->word == text ? &at->alias : nullptr;
}

// A plural or nasal ending is peeled off letter by letter until a stored form
// is found, and put back behind its alias.
bool replaceByAlias(std::string& letters) {
  std::string stem = letters, suffix;
  while (!stem.empty()) {
    if (const std::string* alias = aliasOf(stem)) {
      letters = (*alias + suffix).substr(0, kWordLimit);
      return true;
    }
    if (stem.back() != 's' && stem.back() != 'm') return false;
    suffix.insert(suffix.begin(), stem.back());
    stem.pop_back();
  }
  return false;
}

// Every mark in a word follows one of its characters; all but the diaeresis
// are accents.
void describeWord() { word.accented = word.letters.find_first_of("'^`~") != std::string::npos; }

// Takes the next word of the text from pos.  A run of word characters longer
// than the buffer is cut into words of kWordLimit; `inRun` carries the run
// into the next word, so its letters are neither lost nor spelled one by one.
bool takeWord(const std::string& text, size_t& pos, bool& inRun) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return false;
  bool run = inRun || isLetter(text[pos]);
  word.letters.assign(1, lower(text[pos++]));
  while (run && pos < text.size() && isWordCharacter(text[pos]) && word.letters.size() < kWordLimit)
    word.letters += lower(text[pos++]);
  inRun = run && pos < text.size() && isWordCharacter(text[pos]);
  describeWord();
  return true;
}

// --- Stress marking ---

// The 1-based letter k of the word, or 0 outside it.
char letterAt(const std::string& w, int k) { return k >= 1 && k <= int(w.size()) ? w[k - 1] : '\0'; }

bool uAfterGOrQ(const std::string& w, int k) { return letterAt(w, k) == 'u' && in(letterAt(w, k - 1), "gq"); }

// After a vowel followed by i or u: the i or u closes its own syllable.
bool closedSyllableAfter(const std::string& w, int k) {
  if (!in(letterAt(w, k + 2), "lmnrz")) return false;
  const std::string pair = {letterAt(w, k + 2), letterAt(w, k + 3)};
  const char third = letterAt(w, k + 3);
  return pair == "nh" || pair == "rr" || (isConsonant(third) && third != 'h');
}

// One step of the scan from the word's end; 6 marks the letter k, 7 the
// letter k + 1, and both end the scan.
int nextStressState(const std::string& w, int k, int state) {
  const char c = letterAt(w, k);
  const bool aeo = in(c, "aeo"), iu = in(c, "iu");
  switch (state) {
    case 0: return aeo ? 5 : iu ? 3 : in(c, "lnrxz") ? 1 : c == 'm' ? 2 : c == 's' ? 4 : 0;
    case 1: return isVowel(c) ? 6 : 1;
    case 2: return in(c, "ae") ? 5 : iu ? 3 : c == 'o' ? 6 : 2;
    case 3: return isConsonant(c) || uAfterGOrQ(w, k - 1) ? 7 : 6;
    case 4: return aeo ? 5 : iu ? 3 : 4;
    case 5: return aeo ? 6 : iu ? 8 : 5;
    case 8: return isConsonant(c) || uAfterGOrQ(w, k) || closedSyllableAfter(w, k) ? 7 : 6;
  }
  return state;
}

// --- Rule transcription ---

// Consumes, from j in the direction step, one or more vowels or marks.
bool takeVowelRun(const std::string& w, int& j, int step) {
  const int start = j;
  while (isVowelOrMark(letterAt(w, j))) j += step;
  return j != start;
}

// Consumes, leftwards from j, a vowel of the class or a mark right after one.
bool takeVowelBefore(const std::string& w, int& j, bool (*inClass)(char)) {
  if (inClass(letterAt(w, j))) return j -= 1, true;
  if (isMark(letterAt(w, j)) && inClass(letterAt(w, j - 1))) return j -= 2, true;
  return false;
}

bool takeLiteral(const std::string& w, int& j, char symbol, int step) {
  const int n = int(w.size());
  if (j < 1 || j > n || upper(w[j - 1]) != symbol) return false;
  return j += step, true;
}

bool atBoundary(const std::string& w, int j) { return j < 1 || j > int(w.size()); }

bool rightSymbolHolds(const std::string& w, char symbol, int& j) {
  const char c = upper(letterAt(w, j));
  switch (symbol) {
    case '#': return takeVowelRun(w, j, 1);
    case '%': return atBoundary(w, j);
    case '&': return in(c, "LMNRZ") && (++j, true);
    case '*': return isConsonant(c) && c != 'R' && c != 'L';
    case '+':
      if (!isFrontVowel(c)) return false;
      j += isMark(letterAt(w, j + 1)) ? 2 : 1;
      return true;
    case '[': return atBoundary(w, j) || (isConsonant(c) && c != 'H');
    case '\\': return c != 'S' || (++j, true);
    default: return takeLiteral(w, j, symbol, 1);
  }
}

bool leftSymbolHolds(const std::string& w, char symbol, int& j) {
  switch (symbol) {
    case '#': return takeVowelRun(w, j, -1);
    case '%': return atBoundary(w, j);
    case ']': return takeVowelBefore(w, j, isBackVowel);
    case '_': return j < 1 || takeVowelBefore(w, j, isVowel);
    case '|': return in(upper(letterAt(w, j)), "NRS") && (--j, true);
    default: return takeLiteral(w, j, symbol, -1);
  }
}

// The match, then the left context read from its last symbol leftwards from
// the letter before the match, then the right context from the letter after.
bool ruleHolds(const Rule& rule, const std::string& w, int i) {
  if (i - 1 + rule.match.size() > w.size()) return false;
  for (size_t k = 0; k < rule.match.size(); ++k)
    if (upper(w[i - 1 + k]) != rule.match[k]) return false;
  int j = i - 1;
  for (auto s = rule.left.rbegin(); s != rule.left.rend(); ++s)
    if (!leftSymbolHolds(w, *s, j)) return false;
  j = i + int(rule.match.size());
  for (char s : rule.right)
    if (!rightSymbolHolds(w, s, j)) return false;
  return true;
}

const Rule* ruleAt(const std::string& w, int i) {
  const unsigned char c = upper(w[i - 1]);
  if (c < kFirstRuleCode || c > kLastRuleCode || firstRule[c - kFirstRuleCode] == kNoRule) return nullptr;
  for (size_t r = firstRule[c - kFirstRuleCode]; r < rules.size(); ++r)
    if (ruleHolds(rules[r], w, i)) return &rules[r];
  return nullptr;
}

// The unit of the letter group at i; `advance` is the letters it takes.  The
// stressed vowel is the one upper-cased in the word; its unit's first vowel
// is upper-cased so the voice keeps that unit whole.
std::string unitAt(const std::string& w, int i, size_t& advance) {
  const Rule* rule = ruleAt(w, i);
  std::string unit = rule ? rule->output : " /_" + std::string(1, upper(w[i - 1]));
  advance = rule ? rule->match.size() : 1;
  if (isVowel(w[i - 1]) && w[i - 1] == upper(w[i - 1])) {
    auto vowel = std::find_if(unit.begin(), unit.end(), isVowel);
    if (vowel != unit.end()) *vowel = upper(*vowel);
  }
  return unit;
}

std::string ruleTranscription(const std::string& w) {
  std::string out = "[";
  for (size_t i = 1, advance = 1; i <= w.size(); i += advance) {
    out += unitAt(w, int(i), advance);
    if (i + advance <= w.size()) out += '/';
  }
  return out + "]";
}

bool spelledLetterByLetter(const std::string& w) {
  return w[0] == '\0' ||
         std::all_of(w.begin(), w.end(), [](char c) { return isConsonant(c) || in(c, " !,.:;?"); });
}

std::string spelled(const std::string& w) {
  std::string out;
  for (char c : w) out += "[ /_" + std::string(1, c) + "]";
  return out;
}

// --- Preprocessing ---

// What the codes 128 to 255 become; an empty text means no mapping.
const std::array<std::string, 128>& highCodeMap() {
  static const std::array<std::string, 128> map = [] {
    struct Row {
      std::vector<int> codes;
      const char* result;
    };
    const Row rows[] = {
        {{192, 224, 133}, "a`"},           {{193, 225, 134, 143, 160}, "a'"},
        {{194, 226, 131}, "a^"},           {{195, 196, 227, 228, 132, 142}, "a~"},
        {{197, 229}, "a"},                 {{198, 230, 145}, "ae"},
        {{199, 231, 128, 135}, "ss"},      {{200, 232, 138}, "e`"},
        {{201, 233, 130, 144}, "e'"},      {{202, 234, 136}, "e^"},
        {{203, 235, 137}, "e\""},          {{204, 236, 141}, "i`"},
        {{205, 237, 161}, "i'"},           {{206, 238, 140}, "i^"},
        {{207, 239, 139}, "i\""},          {{209, 241, 164, 165}, "nh"},
        {{210, 214, 242, 246, 149}, "o`"}, {{211, 243, 162}, "o'"},
        {{212, 244, 147}, "o^"},           {{213, 245, 148, 153}, "o~"},
        {{215, 247}, "x"},                 {{216, 248}, "0"},
        {{217, 249, 151}, "u`"},           {{218, 250, 163}, "u'"},
        {{219, 251, 150}, "u^"},           {{220, 252}, "u"},
        {{129, 154}, "u\""},               {{146}, "-"},
        {{152}, "y-"},                     {{167}, "\xA7"},
        {{168, 191}, "?"},                 {{171}, "\xAA"},
        {{173}, "!"},                      {{174, 175}, "\""},
        {{187}, "\xBA"},
    };
    std::array<std::string, 128> result;
    for (const Row& row : rows)
      for (int code : row.codes) result[code - 128] = row.result;
    return result;
  }();
  return map;
}

// An unmapped code becomes a word of its own (code 0), spelled apart from
// its neighbours.
std::string preprocessedCharacter(unsigned char c) {
  if (c < 32) return "";
  if (c < 128) return std::string(1, char(c));
  const std::string& mapped = highCodeMap()[c - 128];
  return mapped.empty() ? std::string(" \0 ", 3) : mapped;
}

}  // namespace

bool loadRecordedVoiceRules(const std::string& fileName) {
  rules.clear();
  std::fill(firstRule.begin(), firstRule.end(), kNoRule);
  std::vector<std::string> lines;
  if (!readLines(fileName, lines)) return false;
  for (const std::string& line : lines) {
    Rule rule;
    bool comment = !line.empty() && line[0] == ';' && buildOptions().ruleFileComments;
    if (line.empty() || comment || !parseRule(line, rule)) continue;
    int& head = firstRule[static_cast<unsigned char>(rule.match[0]) - kFirstRuleCode];
    if (head == kNoRule) head = int(rules.size());
    rules.push_back(rule);
  }
  return true;
}

size_t recordedVoiceRuleCount() { return rules.size(); }

void releaseRecordedVoiceRules() {
  std::vector<Rule>().swap(rules);
  std::fill(firstRule.begin(), firstRule.end(), kNoRule);
}

// Lines past the 15000th stored entry are not read.  Equal words keep their
// file order, and the search finds the first of them.
bool loadRecordedVoiceAliases(const std::string& fileName) {
  releaseRecordedVoiceAliases();
  std::vector<std::string> lines;
  if (!readLines(fileName, lines)) return false;
  for (const std::string& line : lines) {
    if (aliases.size() == kAliasLimit) break;
    if (!line.empty()) aliases.push_back(aliasEntry(line.substr(0, kAliasLineLimit)));
  }
  std::stable_sort(aliases.begin(), aliases.end(),
                   [](const Alias& a, const Alias& b) { return a.word < b.word; });
  return true;
}

void releaseRecordedVoiceAliases() { std::vector<Alias>().swap(aliases); }

// w and y between letters are read as the vowels they stand for; "d'" as in
// "d'água" loses its apostrophe, which would otherwise read as an accent.
std::string recordedVoicePreprocess(const std::string& input) {
  std::string text = input, out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool besideLetter =
        (i > 0 && isLetter(text[i - 1])) || (i + 1 < text.size() && isLetter(text[i + 1]));
    if (in(text[i], "wW") && besideLetter) text[i] = 'u';
    if (in(text[i], "yY") && besideLetter) text[i] = 'i';
    if (text[i] == '\'' && i > 0 && in(text[i - 1], "dD")) continue;
    out += preprocessedCharacter(text[i]);
  }
  return out;
}

std::string recordedVoiceReplaceAlias(const std::string& word) {
  std::string letters = word;
  replaceByAlias(letters);
  return letters;
}

// The scan from the last letter leftwards makes its mark one step after the
// state that calls for it, so a state reached at the first letter marks
// nothing ("ela", "livro" stay unmarked).
std::string recordedVoiceMarkStress(const std::string& w, bool accented) {
  const auto vowels = std::count_if(w.begin(), w.end(), isVowel);
  if (accented || vowels == 0 || (vowels == 1 && w.back() != 'l')) return w;
  std::string marked = w;
  int state = 0;
  for (int k = int(w.size()); k >= 1; --k) {
    if (state == 6 || state == 7) {
      const int at = state == 6 ? k + 1 : k + 2;
      marked[at - 1] = upper(marked[at - 1]);
      break;
    }
    state = nextStressState(w, k, state);
  }
  return marked;
}

// The alias replaces the word before stress is placed, and its own marks
// decide whether it is accented; an empty alias silences the word.
std::string transcribeForRecordedVoice(const std::string& text) {
  const std::string prepared = recordedVoicePreprocess(text);
  std::string out;
  size_t pos = 0;
  bool inRun = false;
  while (takeWord(prepared, pos, inRun)) {
    if (replaceByAlias(word.letters)) describeWord();
    if (word.letters.empty()) continue;
    word.letters = recordedVoiceMarkStress(word.letters, word.accented);
    out += spelledLetterByLetter(word.letters) ? spelled(word.letters) : ruleTranscription(word.letters);
  }
  return out;
}
