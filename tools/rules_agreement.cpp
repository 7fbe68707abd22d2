// rules_agreement RULES EXCEPTIONS PHONEME_SET WORDS [--seed N] [--words N]
//                 [--list N] [--check]: how closely the Portuguese engine's
// letter-to-phoneme rules agree with espeak-ng's Brazilian Portuguese.
//
// WORDS is a UTF-8 word list (Debian's wbrazilian).  A fixed shuffle of it
// (seed 1 unless asked) is walked and the first N words (5000) that the
// exception list leaves alone are kept, so the figures measure the rules.
// Each word is transcribed as the engine does it (Windows upper case, the
// stress position, none for function words, the rules) and by espeak-ng
// (espeak_TextToPhonemes, one word at a time, so nothing links across
// words).  Both become espeak-ng's phoneme names: ours through the mapping
// column of PHONEME_SET, espeak-ng's with its marks taken off and its ways
// of writing the same sound made one (see toCommon).  Reported:
//   phoneme agreement  1 - total edit distance / total length of espeak-ng's;
//   stress right       share of words whose stressed vowel is aligned with
//                      espeak-ng's (over the words both stress; function
//                      words, which the engine never stresses, are left out).
// --list N prints the N words farthest from espeak-ng and the commonest
// substitutions; --check fails the run below 90 % agreement or 95 % stress.
// Owns only its run; reads the four files, writes only to standard output.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "espeak_source.h"
#include "base/codepage.h"
#include "text_lines.h"
#include "tts/exceptions.h"
#include "tts/letter_rules.h"
#include "tts/stress.h"

namespace {

constexpr double kAgreementGoal = 0.90, kStressGoal = 0.95;

// A word as phoneme names of the common set; `stressed` is the index of the
// phoneme carrying the primary stress, or -1.
struct Phones {
  std::vector<std::string> names;
  int stressed = -1;
};

struct Options {
  unsigned seed = 1;
  size_t words = 5000, list = 0;
  bool check = false;
};

std::map<std::string, std::string> gToEspeak;  // our name -> espeak-ng's

// The phoneme set's lines "name espeak-ng-name kind".
bool readPhonemeSet(const std::string& path) {
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name, espeak;
    if (!line.empty() && line[0] != ';' && fields >> name >> espeak) gToEspeak[name] = espeak;
  }
  return !gToEspeak.empty();
}

// ---- the common set ---------------------------------------------------------

bool isVowelName(const std::string& p) {
  static const std::string vowels = "a&eEiIoOuUyw@";
  return !p.empty() && vowels.find(p[0]) != std::string::npos;
}
bool isConsonantName(const std::string& p) { return !p.empty() && !isVowelName(p) && p != "j"; }

// espeak-ng writes the same sound in more than one way; one name each:
//   - its glides j and w are our y and w (I and U in its own names, the
//     names the mapping column gives ours);
//   - R, the tap inside a cluster ("pr", "tr"), is the same tap as *;
//   - h is its other strong r, x.
std::string oneName(const std::string& p) {
  static const std::map<std::string, std::string> same = {{"j", "I"}, {"w", "U"}, {"R", "*"}, {"h", "x"}};
  auto it = same.find(p);
  return it == same.end() ? p : it->second;
}

// A diphthong written as one name ("eI", "aU", "&U~") is its vowel and its
// glide, both nasal when the name is.  The palatal l, which espeak-ng's
// Brazilian voice writes l^ at a word's start and l j elsewhere ("lhe",
// "olho"), is always l and the glide.
void splitDiphthong(const std::string& p, std::vector<std::string>& out) {
  if (p == "l^") {
    out.insert(out.end(), {"l", "I"});
    return;
  }
  bool nasal = p.size() > 2 && p.back() == '~';
  std::string core = nasal ? p.substr(0, p.size() - 1) : p;
  char glide = core.empty() ? 0 : core.back();
  if (core.size() == 2 && (glide == 'I' || glide == 'U') && isVowelName(core.substr(0, 1))) {
    out.push_back(core.substr(0, 1) + (nasal ? "~" : ""));
    out.push_back(nasal ? (glide == 'I' ? "i~" : "u~") : std::string(1, glide));
    return;
  }
  out.push_back(p);
}

std::string nasalOf(const std::string& vowel) {
  if (vowel.back() == '~') return vowel;
  if (vowel == "I") return "i~";
  if (vowel == "U") return "u~";
  return vowel + "~";
}

// A nasal coda makes the vowel before it nasal, and its glide too ("bem"
// b eI N is our b en yn).
void nasalizeBefore(std::vector<std::string>& out) {
  size_t v = out.size();
  if (v >= 2 && (out[v - 1] == "I" || out[v - 1] == "U") && isVowelName(out[v - 2])) {
    out[v - 1] = nasalOf(out[v - 1]);
    --v;
  }
  if (v && isVowelName(out[v - 1])) out[v - 1] = nasalOf(out[v - 1]);
}

// espeak-ng's names for one word ("k|'a|z|&"), marks taken off: the
// primary stress ' kept as the index, secondary stress, length, its ";"
// and "#" dropped; "@-", the short vowel it puts between two consonants,
// is not a phoneme of the word.
std::vector<std::string> espeakNames(const std::string& separated, int& stressed) {
  std::vector<std::string> names;
  std::istringstream parts(separated);
  for (std::string p; std::getline(parts, p, '|');) {
    bool primary = p.find('\'') != std::string::npos;
    p.erase(std::remove_if(p.begin(), p.end(), [](char c) { return std::string("',;:#").find(c) != std::string::npos; }),
            p.end());
    if (p.empty() || p == "@-") continue;
    if (primary) stressed = int(names.size());
    names.push_back(p);
  }
  return names;
}

// The nasal coda: espeak-ng writes N after a nasal vowel ("bom" b o N),
// and m or n before a consonant ("tempo" t eI m p U); both are the vowel's
// nasality, as the spelling's m and n closing a syllable are.
bool isNasalCoda(const std::vector<std::string>& names, size_t i) {
  if (names[i] == "N") return true;
  bool closes = i + 1 == names.size() || isConsonantName(names[i + 1]);
  return (names[i] == "m" || names[i] == "n") && i > 0 && isVowelName(names[i - 1]) && closes;
}

// A glide right after a nasal vowel is nasal: espeak-ng writes "mãe" m &~ y
// and "põe" p o~ j, our m an yn and p on yn.
void nasalizeGlide(std::vector<std::string>& out) {
  size_t n = out.size();
  if (n < 2 || out[n - 2].back() != '~') return;
  if (out[n - 1] == "I" || out[n - 1] == "y") out[n - 1] = "i~";
  if (out[n - 1] == "U") out[n - 1] = "u~";
}

Phones espeakToCommon(const std::string& separated) {
  Phones w;
  int stressed = -1;
  std::vector<std::string> names = espeakNames(separated, stressed);
  for (size_t i = 0; i < names.size(); ++i) {
    if (isNasalCoda(names, i)) {
      nasalizeBefore(w.names);
      continue;
    }
    if (int(i) == stressed) w.stressed = int(w.names.size());
    splitDiphthong(oneName(names[i]), w.names);
    nasalizeGlide(w.names);
  }
  return w;
}

// The engine's lines for a word: marks off, names through the column,
// but for lh, which is l and the glide as espeak-ng's are made.
Phones oursToCommon(const std::vector<std::string>& lines) {
  Phones w;
  for (std::string line : lines) {
    bool primary = false;
    while (!line.empty() && (line[0] == '>' || line[0] == '\xA8')) primary |= line[0] == '>', line.erase(0, 1);
    if (line.empty()) continue;
    if (primary) w.stressed = int(w.names.size());
    auto it = gToEspeak.find(line);
    if (line == "lh") w.names.insert(w.names.end(), {"l", "I"});
    else w.names.push_back(it == gToEspeak.end() ? "?" + line : it->second);
  }
  return w;
}

// ---- comparison -------------------------------------------------------------

struct Alignment {
  int distance = 0;
  std::vector<int> partner;  // for each of ours, espeak-ng's index (-1: none)
  std::vector<std::pair<std::string, std::string>> substitutions;
};

Alignment align(const Phones& ours, const Phones& ref) {
  const auto &a = ours.names, &b = ref.names;
  size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = int(i);
  for (size_t j = 0; j <= m; ++j) d[0][j] = int(j);
  for (size_t i = 1; i <= n; ++i)
    for (size_t j = 1; j <= m; ++j)
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
  Alignment out;
  out.distance = d[n][m];
  out.partner.assign(n, -1);
  // Back from the end, a pairing before a gap when both are as good.
  for (size_t i = n, j = m; i > 0 || j > 0;) {
    if (i > 0 && j > 0 && d[i][j] == d[i - 1][j - 1] + (a[i - 1] != b[j - 1])) {
      out.partner[i - 1] = int(j - 1);
      if (a[i - 1] != b[j - 1]) out.substitutions.push_back({a[i - 1], b[j - 1]});
      --i, --j;
    } else if (i > 0 && d[i][j] == d[i - 1][j] + 1) {
      out.substitutions.push_back({a[i - 1], "-"});
      --i;
    } else {
      out.substitutions.push_back({"-", b[j - 1]});
      --j;
    }
  }
  return out;
}

std::string joined(const Phones& w) {
  std::string text;
  for (size_t i = 0; i < w.names.size(); ++i) text += (i ? " " : "") + std::string(int(i) == w.stressed ? "'" : "") + w.names[i];
  return text;
}

// ---- the two transcribers ----------------------------------------------------

Phones espeakPhones(const std::string& utf8) {
  const void* text = utf8.c_str();
  std::string separated;
  while (text) {
    const char* part = espeak_TextToPhonemes(&text, espeakCHARS_UTF8, '|' << 8);
    if (part) separated += (separated.empty() ? "" : "|") + std::string(part);
  }
  for (char& c : separated)
    if (c == ' ') c = '|';
  return espeakToCommon(separated);
}

Phones ourPhones(const std::string& upper) {
  std::vector<std::string> lines;
  transcribeWord(upper, isFunctionWord(upper) ? 0 : stressPosition(upper), lines);
  return oursToCommon(lines);
}

// ---- the sample ---------------------------------------------------------------

// Fisher-Yates over mt19937's own output, the same on every library
// (std::shuffle and the distributions are not).
void shuffle(std::vector<std::string>& words, unsigned seed) {
  std::mt19937 random(seed);
  for (size_t i = words.size(); i > 1; --i) std::swap(words[i - 1], words[random() % i]);
}

struct Scored {
  std::string word;
  Phones ours, ref;
  Alignment alignment;
};

struct Totals {
  long distance = 0, length = 0, stressCounted = 0, stressRight = 0, functionWords = 0, excepted = 0, unmapped = 0;
  std::map<std::pair<std::string, std::string>, long> confusions;
};

Scored score(const std::string& utf8, const std::string& upper, Totals& t) {
  Scored s{utf8, ourPhones(upper), espeakPhones(utf8), {}};
  s.alignment = align(s.ours, s.ref);
  t.distance += s.alignment.distance;
  t.length += long(s.ref.names.size());
  for (const auto& p : s.ours.names) t.unmapped += p[0] == '?';
  for (const auto& sub : s.alignment.substitutions) ++t.confusions[sub];
  if (isFunctionWord(upper)) ++t.functionWords;
  else if (s.ref.stressed >= 0) {
    ++t.stressCounted;
    t.stressRight += s.ours.stressed >= 0 && s.alignment.partner[size_t(s.ours.stressed)] == s.ref.stressed;
  }
  return s;
}

void listWorst(std::vector<Scored> scored, const Totals& t, size_t n) {
  std::stable_sort(scored.begin(), scored.end(),
                   [](const Scored& a, const Scored& b) { return a.alignment.distance > b.alignment.distance; });
  for (size_t i = 0; i < n && i < scored.size(); ++i)
    std::printf("%2d %-22s ours %-34s espeak-ng %s\n", scored[i].alignment.distance, scored[i].word.c_str(),
                joined(scored[i].ours).c_str(), joined(scored[i].ref).c_str());
  std::vector<std::pair<long, std::pair<std::string, std::string>>> common;
  for (const auto& [pair, count] : t.confusions) common.push_back({count, pair});
  std::sort(common.rbegin(), common.rend());
  std::printf("commonest differences (ours -> espeak-ng):\n");
  for (size_t i = 0; i < n && i < common.size(); ++i)
    std::printf("  %5ld  %s -> %s\n", common[i].first, common[i].second.first.c_str(), common[i].second.second.c_str());
  std::printf("stress misses:\n");
  size_t shown = 0;
  for (const auto& s : scored)
    if (shown < n && s.ref.stressed >= 0 && s.ours.stressed >= 0 &&
        s.alignment.partner[size_t(s.ours.stressed)] != s.ref.stressed)
      std::printf("  %-22s ours %-34s espeak-ng %s\n", s.word.c_str(), joined(s.ours).c_str(), joined(s.ref).c_str()), ++shown;
}

bool parseOptions(int argc, char** argv, Options& o) {
  for (int i = 5; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--check") o.check = true;
    else if (a == "--seed" && i + 1 < argc) o.seed = unsigned(std::stoul(argv[++i]));
    else if (a == "--words" && i + 1 < argc) o.words = std::stoul(argv[++i]);
    else if (a == "--list" && i + 1 < argc) o.list = std::stoul(argv[++i]);
    else return false;
  }
  return argc >= 5;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: rules_agreement RULES EXCEPTIONS PHONEME_SET WORDS [--seed N] [--words N] [--list N] [--check]\n");
    return 2;
  }
  if (!loadLetterRules(argv[1]) || !loadExceptions(argv[2]) || !readPhonemeSet(argv[3])) {
    std::fprintf(stderr, "rules_agreement: cannot read the rules, the exceptions or the phoneme set\n");
    return 1;
  }
  if (source::startEspeak(0) <= 0) {
    std::fprintf(stderr, "rules_agreement: espeak-ng's voice %s is not available\n", source::kVoice);
    return 1;
  }
  std::vector<std::string> words = readNonEmptyLines(argv[4]);
  shuffle(words, o.seed);
  Totals t;
  std::vector<Scored> scored;
  for (size_t i = 0; i < words.size() && scored.size() < o.words; ++i) {
    std::string upper = ansiUpperCase(utf8ToAnsi(words[i]));
    if (exceptionForm(upper) != upper) ++t.excepted;
    else scored.push_back(score(words[i], upper, t));
  }
  espeak_Terminate();
  if (o.list) listWorst(scored, t, o.list);
  double agreement = t.length ? 1.0 - double(t.distance) / double(t.length) : 0;
  double stress = t.stressCounted ? double(t.stressRight) / double(t.stressCounted) : 0;
  std::printf("words %zu of %zu (seed %u; %ld passed over for the exception list)\n", scored.size(), words.size(), o.seed,
              t.excepted);
  std::printf("phoneme agreement %.2f %% (edit distance %ld over %ld of espeak-ng's phonemes; %ld of ours unmapped)\n",
              100 * agreement, t.distance, t.length, t.unmapped);
  std::printf("stress right      %.2f %% (%ld of %ld words; %ld function words left out)\n", 100 * stress, t.stressRight,
              t.stressCounted, t.functionWords);
  bool ok = agreement >= kAgreementGoal && stress >= kStressGoal && t.unmapped == 0 && scored.size() == o.words;
  return o.check && !ok ? 1 : 0;
}
