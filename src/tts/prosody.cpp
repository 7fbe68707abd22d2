// Prosody: the durations, word keys, intonation patterns and base pitch of
// the prosody file, the diphone list of the voice, and the stages built on
// them (words and keys, patterns, MBROLA lines).  Owns those tables and the
// phone-line registers; must not touch the rule table or the synthesizer,
// nor call up into speech or the console (its messages go to a sink).
#include "tts/prosody.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <utility>

#include "base/text.h"
#include "base/codepage.h"
#include "base/paths.h"
#include "tts/normalize.h"

namespace {

// Caps on the tables. Lines past them are still checked for "=" but not stored.
constexpr size_t kMaxDurations = 100, kMaxKeys = 1000, kMaxPatterns = 300;
// 100 ms is the duration of any phoneme the table lacks, and 230 is the base pitch each load
// starts from.
constexpr int kDefaultDuration = 100, kDefaultBasePitch = 230;

struct DurationEntry {
  std::string phoneme;  // at most 2 characters
  int ms;
};

// A word of the key section, upper-cased, and its key cut to two characters.
struct TChave {
  std::string word, key;
};

// A pattern line: keys of up to three characters for the previous, own and next word, where an
// empty part matches any key, and the pitch digits in value.
struct TProsodia {
  std::string previous, own, next, value;
};

std::vector<DurationEntry> durations;
std::vector<TChave> keys;
std::vector<TProsodia> patterns;
int basePitch = kDefaultBasePitch;
// Indexed by a pattern digit; a zero entry gives no pitch point.
int pitchPercent[10] = {};  // TABHERTZ, kept across loads that do not set it
// The voice's diphones with their upper-case keys, made once at load: the
// sort and every look-up compare keys instead of upper-casing both sides
// of each comparison.
struct DiphoneName {
  // key is name upper-cased once, so sorting and searching compare plain strings.
  std::string key, name;
};
std::vector<DiphoneName> diphones;
// Cleared at each empty line, so fillGap adds nothing until a phoneme has been made.
std::string currentPhoneme;  // lives across calls of buildPhoneLines

// ---- messages -------------------------------------------------------------

// A process without the speech layer has no message box to show.
void writeToStandardError(const std::string& message) { fprintf(stderr, "%s\n", message.c_str()); }

// messageBox is the fallback; messageSink, when set, takes every message from fail instead.
ProsodyMessageSink messageBox = writeToStandardError;
ProsodyMessageSink messageSink = nullptr;  // null: the message box


// Returns false so that a reader can report and give up in one return.
bool fail(const std::string& message) {
  (messageSink ? messageSink : messageBox)(message);
  return false;
}

// ---- reading the file -----------------------------------------------------

std::string trimmed(const std::string& text) { return std::string(trimView(text)); }

// The file is opened in binary mode, so a carriage return before each line break is removed here
// and CRLF and LF files read the same.
std::vector<std::string> readLines(std::ifstream& in) {
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The lines of a section, without its empty and comment lines; false when
// the file has no such head.
bool sectionLines(const std::vector<std::string>& file, const char* head, std::vector<std::string>& lines) {
  // The head must equal the trimmed line. The section runs to the next line whose first character,
  // untrimmed, is "[", or to the end. Blank lines and lines starting with ";" or "*" after
  // trimming are dropped, and kept lines keep their blanks.
  auto at = std::find_if(file.begin(), file.end(), [&](const std::string& l) { return trimmed(l) == head; });
  if (at == file.end()) return false;
  for (++at; at != file.end() && (at->empty() || (*at)[0] != '['); ++at) {
    std::string line = trimmed(*at);
    if (!line.empty() && line[0] != ';' && line[0] != '*') lines.push_back(*at);
  }
  return true;
}

// Splits at the first "=", so a value may hold more of them; both sides are trimmed.
bool splitAtEquals(const std::string& line, std::string& left, std::string& right) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  left = trimmed(line.substr(0, equals));
  right = trimmed(line.substr(equals + 1));
  return true;
}

// Prefixes of the messages for a bad duration line, a bad key line and a bad value; the line is
// appended as read.
const char* const kWrongPhoneme = "Configura\xE7\xE3o da pros\xF3" "dia: fonema errado: ";
const char* const kWrongKey = "Configura\xE7\xE3o da pros\xF3" "dia: chave errada: ";
const char* const kWrongValue = "Configura\xE7\xE3o da pros\xF3" "dia: valor errado: ";

// A duration that is not a number is told, and taken as 100 ms.
bool readDurations(const std::vector<std::string>& lines) {
  // A line without "=" stops the load. A value that is not a number only goes to the message sink,
  // and the line is kept with 100 ms. The phoneme is cut to two characters, and with duplicates
  // phonemeDuration finds the first.
  for (const std::string& line : lines) {
    std::string phoneme, value;
    if (!splitAtEquals(line, phoneme, value)) return fail(kWrongPhoneme + line);
    int32_t ms;
    if (!textToInt(value, ms)) {
      messageSink(kWrongPhoneme + line);
      ms = kDefaultDuration;
    }
    if (durations.size() < kMaxDurations) durations.push_back({phoneme.substr(0, 2), ms});
  }
  return true;
}

// Both sides are upper-cased so the look-up ignores case, and the list is sorted by word so keyOf
// can search by halves.
bool readKeys(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::string word, key;
    if (!splitAtEquals(line, word, key)) return fail(kWrongKey + line);
    if (keys.size() < kMaxKeys) keys.push_back({ansiUpperCase(word), ansiUpperCase(key).substr(0, 2)});
  }
  std::sort(keys.begin(), keys.end(), [](const TChave& a, const TChave& b) { return a.word < b.word; });
  return true;
}

// "TABHERTZ=" and ten integers separated by ",".
bool readPitchTable(const std::string& list) {
  int values[10];
  size_t from = 0;
  for (int i = 0; i < 10; ++i) {
    size_t comma = list.find(',', from);
    if ((i < 9) == (comma == std::string::npos) || !textToInt(trimView(list.substr(from, comma - from)), values[i]))
      return false;
    from = comma + 1;
  }
  std::copy(values, values + 10, pitchPercent);
  return true;
}

// "AB|CD|EF" gives previous "AB", own "CD" and next "EF". With "X|Y" the next part stays empty.
// Every part is cut to three characters.
TProsodia patternOf(const std::string& left, const std::string& value) {
  TProsodia p;
  std::string* parts[] = {&p.previous, &p.own, &p.next};
  size_t from = 0;
  for (std::string* part : parts) {
    size_t bar = left.find('|', from);
    if (from <= left.size()) *part = left.substr(from, std::min(bar - from, size_t(3)));
    from = bar == std::string::npos ? left.size() + 1 : bar + 1;
  }
  p.value = value;
  return p;
}

// The whole line, value included, is upper-cased. The "HERTZ=" test cannot catch "TABHERTZ="
// lines, since it is a prefix test. Patterns are kept in file order, which matters because
// patternFor takes the first that fits.
bool readPatternLine(const std::string& original) {
  std::string line = ansiUpperCase(trimmed(original)), left, value;
  int32_t number;
  if (line.rfind("HERTZ=", 0) == 0) {
    if (!textToInt(trimView(line.substr(6)), number)) return fail(kWrongValue + original);
    basePitch = number;
  } else if (line.rfind("TABHERTZ=", 0) == 0) {
    if (!readPitchTable(line.substr(9))) return fail(kWrongValue + original);
  } else if (!splitAtEquals(line, left, value)) {
    return fail(kWrongKey + original);
  } else if (patterns.size() < kMaxPatterns) {
    patterns.push_back(patternOf(left, value));
  }
  return true;
}

// The first bad line stops the reading, and the lines before it stay loaded.
bool readPatterns(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (!readPatternLine(line)) return false;
  return true;
}

// ---- diphones ---------------------------------------------------------------

bool isNameChar(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' || c == '2' || c == '_'; }

// The Windows comparison that ignores letter case, for names of letters
// and "@", "2", "_", "-".
bool lessNoCase(const DiphoneName& a, const DiphoneName& b) { return a.key < b.key; }

// The name is the first run of name characters, then "-", then the next run found after skipping
// anything else. The character right after the first run is skipped without a test. "r2 a 80"
// gives "r2-a", and a line holding only "r2" gives "r2-".
std::string diphoneOfLine(const std::string& line) {
  size_t first = 0;
  while (first < line.size() && isNameChar(line[first])) ++first;
  size_t second = first + 1;
  while (second < line.size() && !isNameChar(line[second])) ++second;
  size_t end = second;
  while (end < line.size() && isNameChar(line[end])) ++end;
  return line.substr(0, first) + "-" + (second < line.size() ? line.substr(second, end - second) : "");
}

// Needs the sorted list. The search runs on the upper-case key, and the name found is then
// compared ignoring case. With no list loaded, the answer is false for every pair.
bool hasDiphone(const std::string& a, const std::string& b) {
  DiphoneName wanted{ansiUpperCase(a + "-" + b), a + "-" + b};
  auto at = std::lower_bound(diphones.begin(), diphones.end(), wanted, lessNoCase);
  return at != diphones.end() && ansiEqualNoCase(at->name, wanted.name);
}

// ---- words and patterns ---------------------------------------------------------

std::string keyOf(const std::string& word) {
  // Words not in the key section get "XX".
  std::string upper = ansiUpperCase(word);
  auto at = std::lower_bound(keys.begin(), keys.end(), upper, [](const TChave& k, const std::string& w) { return k.word < w; });
  return at != keys.end() && at->word == upper ? at->key : "XX";
}

// Skips blanks first. Two or more periods give the one token ".-", any other non-letter gives its
// character twice (",,"), and a run of letters gives a word. "Sim, não..." gives "Sim", ",,",
// "não", ".-".
bool nextToken(const std::string& text, size_t& pos, std::string& token, bool& word) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  if (pos >= text.size()) return false;
  word = false;
  if (text.compare(pos, 2, "..") == 0) {
    while (pos < text.size() && text[pos] == '.') ++pos;
    token = ".-";
  } else if (!isPortugueseLetter(static_cast<uint8_t>(text[pos]))) {
    token = std::string(2, text[pos++]);
  } else {
    size_t start = pos;
    while (pos < text.size() && isPortugueseLetter(static_cast<uint8_t>(text[pos]))) ++pos;
    token = text.substr(start, pos - start);
    word = true;
  }
  return true;
}

// Entries look like "[kk]text", so the key is the second and third characters.
std::string entryKey(const std::string& entry) { return entry.size() >= 3 ? entry.substr(1, 2) : ""; }

bool fits(const std::string& pattern, const std::string& key) { return pattern.empty() || pattern == key; }

// The first pattern in file order that fits all three keys wins; "555" when none does.
std::string patternFor(const std::string& previous, const std::string& own, const std::string& next) {
  for (const TProsodia& p : patterns)
    if (fits(p.previous, previous) && fits(p.own, own) && fits(p.next, next)) return p.value;
  return "555";
}

// ---- phone lines ------------------------------------------------------------------

struct PhoneRegisters {
  // previous starts as "_", so the first phoneme is checked against a pause. pitchState is 0
  // before the word's first pitch point, 1 after it, 2 once the stressed phoneme is marked and 3
  // after that phoneme's point. wordLength is the length of the marker line once its pattern is
  // removed.
  std::string previous = "_", pattern = "555";
  int percent = 100, pitchState = 0, wordLength = 0;
};

// The line is ";" followed by the three pattern digits, "|" and the word.
bool isMarker(const std::string& line) { return line.size() >= 5 && line[0] == ';' && line[4] == '|'; }

// The marks in front of a phoneme: ">" (stressed: longer, and the pitch
// moves to the pattern's middle digit) and "¨".
void takeMarks(std::string& line, PhoneRegisters& r) {
  // The stressed lengthening of 145 stays for the rest of the word, until a later "¨"-marked
  // phoneme or the word's empty line sets 100 again.
  if (!line.empty() && line[0] == '>') {
    r.percent = 145, r.pitchState = 2;
    line.erase(0, 1);
    if (!line.empty() && line[0] == '\xA8') line.erase(0, 1);
  } else if (!line.empty() && line[0] == '\xA8') {
    line.erase(0, 1);
    r.percent = 100;
  }
}

// Milliseconds before scaling; the phoneme a pause line stands for is "_".
int baseDuration(std::string& phoneme, const PhoneRegisters& r) {
  // "_ 200" takes 200 ms from its own text, "__" or "_," take their durations from the table, and
  // a lone "_" takes 100 ms; the line is then reduced to "_". Before the stress, phonemes are
  // shortened in long words: with the marker ";casamento" (10 characters), 100 ms becomes 90.
  if (phoneme[0] == '_') {
    int32_t d = kDefaultDuration;
    if (phoneme.size() >= 2 && phoneme[1] == ' ') textToInt(trimView(phoneme.substr(2)), d);
    else if (phoneme.size() >= 2) d = phonemeDuration(phoneme);
    phoneme = "_";
    return d;
  }
  int d = phonemeDuration(phoneme);
  if (r.pitchState < 2 && r.wordLength > 13) d = d * 80 / 100;
  else if (r.pitchState < 2 && r.wordLength > 9) d = d * 90 / 100;
  return d;
}

// The pattern digit at this point of the word, or -1 for none.
int pitchDigit(PhoneRegisters& r, bool last, int& position) {
  int index = -1;
  if (r.pitchState == 0) index = 0, position = 50, r.pitchState = 1;
  else if (r.pitchState == 2) index = 1, position = 80, r.pitchState = 3;
  else if (r.pitchState == 3 && last) index = 2, position = 50;
  if (index < 0 || index >= int(r.pattern.size()) || r.pattern[index] < '0' || r.pattern[index] > '9') return -1;
  return r.pattern[index] - '0';
}

// The duration is d × percent × durationFactor / 100, truncated, so 100 ms stressed with factor 1
// gives 145. The pitch is pitchPercent[digit] × pitchFactor × basePitch / 100, so 110 with base
// 230 gives 253, written as "a 145 80 253". currentPhoneme is set here for the caller's fillGap.
std::string phoneLine(std::string line, PhoneRegisters& r, bool last, double pitchFactor, double durationFactor) {
  int d = baseDuration(line, r);
  currentPhoneme = line;
  long double scaled = static_cast<long double>(d) * r.percent * durationFactor;
  line += " " + std::to_string(static_cast<long long>(scaled) / 100);
  int position = 0, digit = pitchDigit(r, last, position);
  if (digit >= 0 && pitchPercent[digit] != 0) {
    long double hz = static_cast<long double>(pitchPercent[digit]) * pitchFactor * basePitch;
    line += " " + std::to_string(position) + " " + std::to_string(static_cast<long long>(hz) / 100);
  }
  return line;
}

// Before a phoneme the voice cannot reach from the one before: a short
// pause, or a glide when the voice has that way on.
void fillGap(PhoneRegisters& r, std::vector<std::string>& out) {
  // Called after a line is made but before it is stored, so any added line comes first. "r2" gets
  // a pause when the voice has "r2-_", even if it could also reach "y". previous moves to the new
  // phoneme whether or not a line was added.
  if (currentPhoneme.empty()) return;
  if (!hasDiphone(r.previous, currentPhoneme)) {
    if (r.previous == "r2" && hasDiphone("r2", "_")) out.push_back("_ 50");
    else if (hasDiphone(r.previous, "y")) out.push_back("y 50");
    else out.push_back("_ 50");
  }
  r.previous = currentPhoneme;
}

}  // namespace

// ---- loading -------------------------------------------------------------------------

bool loadProsody(const std::string& fileName) {
  // The tables and base pitch are emptied first. The sections are read as durations, then keys,
  // then patterns; the first problem is reported and ends the load, keeping what was read so far.
  durations.clear(), keys.clear(), patterns.clear();
  basePitch = kDefaultBasePitch;
  std::ifstream in(hostPath(fileName), std::ios::binary);
  if (!in) return fail("Configura\xE7\xE3o da pros\xF3" "dia n\xE3o foi achada");
  std::vector<std::string> file = readLines(in), durationLines, keyLines, patternLines;
  if (!sectionLines(file, "[DURA\xC7\xC3O]", durationLines)) return fail("Dura\xE7\xE3o dos difones errada ou ausente");
  if (!readDurations(durationLines)) return false;
  if (!sectionLines(file, "[CHAVES]", keyLines)) return fail("Pros\xF3" "dia: palavras chaves ausentes");
  if (!readKeys(keyLines)) return false;
  if (!sectionLines(file, "[PROS\xD3" "DIA]", patternLines)) return fail("Pros\xF3" "dia: especifica\xE7\xF5" "es ausentes");
  return readPatterns(patternLines);
}

// The list is emptied first, so a missing file leaves no list. Lines starting with "!", "*" or ";"
// are skipped, and each other line gives one name. The sort is what hasDiphone's search needs.
bool loadDiphoneList(const std::string& fileName) {
  releaseDiphoneList();
  std::ifstream in(hostPath(fileName), std::ios::binary);
  if (!in) return false;
  for (const std::string& raw : readLines(in)) {
    std::string line = trimmed(raw);
    if (!line.empty() && line[0] != '!' && line[0] != '*' && line[0] != ';') {
      std::string name = diphoneOfLine(line);
      diphones.push_back({ansiUpperCase(name), name});
    }
  }
  std::sort(diphones.begin(), diphones.end(), lessNoCase);
  return true;
}

void releaseDiphoneList() { diphones.clear(); }

// A null sink sends messages back to the box.
void prosodySetMessageSink(ProsodyMessageSink sink) { messageSink = sink; }
// Returns the box it replaces; null restores the standard error writer.
ProsodyMessageSink prosodySetMessageBox(ProsodyMessageSink box) {
  return std::exchange(messageBox, box ? box : writeToStandardError);
}

int prosodyBasePitch() { return basePitch; }

// Linear search, so the first match wins; 100 ms for a phoneme the table lacks.
int phonemeDuration(const std::string& phoneme) {
  for (const DurationEntry& e : durations)
    if (e.phoneme == phoneme) return e.ms;
  return kDefaultDuration;
}

// ---- the stages -------------------------------------------------------------------------

std::vector<std::string> splitWords(const std::string& text) {
  // Each entry is "[key]text": a word with its key, or a sign with its doubled token as key, shown
  // as its first character. "[--]" starts the list and follows each ".", "!" or "?", so the word
  // after a sentence end sees "--" as its previous key. "Sim. Não" gives "[--]", "[kk]Sim",
  // "[..].", "[--]", "[kk]Não".
  std::vector<std::string> entries = {"[--]"};
  size_t pos = 0;
  std::string token;
  bool word;
  while (nextToken(text, pos, token, word)) {
    std::string key = word ? keyOf(token) : token, shown = word ? token : token.substr(0, 1);
    entries.push_back("[" + key + "]" + shown);
    if (shown[0] == '!' || shown[0] == '.' || shown[0] == '?') entries.push_back("[--]");
  }
  return entries;
}

// The value's "?" continues from the digit the previous word ended on.
std::vector<std::string> assignPatterns(const std::vector<std::string>& entries, bool usePatterns) {
  // Empty entries are skipped before neighbours are taken. Each output is "value|text", with text
  // from the fifth character on, so "[--]" gives "value|". A leading "?" becomes the last digit of
  // the value before: after "462", "?35" becomes "235", and the first carried digit is 5.
  std::vector<const std::string*> words;
  for (const std::string& e : entries)
    if (!e.empty()) words.push_back(&e);
  std::vector<std::string> out;
  char carried = '5';
  for (size_t i = 0; i < words.size(); ++i) {
    std::string previous = i > 0 ? entryKey(*words[i - 1]) : "", next = i + 1 < words.size() ? entryKey(*words[i + 1]) : "";
    std::string value = usePatterns ? patternFor(previous, entryKey(*words[i]), next) : "555";
    if (!value.empty() && value[0] == '?') value[0] = carried;
    if (value.size() >= 3) carried = value[2];
    out.push_back(value + "|" + (words[i]->size() > 4 ? words[i]->substr(4) : ""));
  }
  return out;
}

// The registers start fresh on each call, but currentPhoneme does not. last is set for a line
// followed by an empty line or by nothing. A marker's digits become the pattern and the line is
// kept as ";word". An empty line ends the word, resets the duration percent and is copied too.
std::vector<std::string> buildPhoneLines(const std::vector<std::string>& lines, double pitchFactor,
                                         double durationFactor) {
  PhoneRegisters r;
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    bool last = i + 1 == lines.size() || lines[i + 1].empty();
    std::string line = lines[i];
    if (line.empty()) {
      r.percent = 100;
      currentPhoneme.clear();
    } else if (isMarker(line)) {
      r.pattern = line.substr(1, 3);
      line.erase(1, 4);
      r.wordLength = static_cast<int>(line.size());
      r.pitchState = 0;
      fillGap(r, out);
    } else {
      takeMarks(line, r);
      if (line.empty()) continue;  // a mark without its phoneme
      line = phoneLine(line, r, last, pitchFactor, durationFactor);
      fillGap(r, out);
    }
    out.push_back(line);
  }
  return out;
}
