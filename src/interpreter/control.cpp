// Conditions, SE/SENAO/FIM, ENQUANTO, REPETE, DESVIA, CHAMA/RETORNA and
// TERMINA.  Owns nothing: moves the program counter and the call stack of
// the interpreter record.
#include "interpreter/control.h"

#include <algorithm>
#include <vector>

#include "interpreter/command_handlers.h"
#include "interpreter/lists.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "speech/speech.h"

enum class Op { Ge, Le, Eq2, Ne, Contains, Begins, Ends, In, Eq, Lt, Gt, None };

// The operators by their first character; the longer of two that begin
// alike is tried first.
static Op readOperator(std::string_view& text) {
  auto take = [&text](size_t n, Op op) {
    text.remove_prefix(n);
    return op;
  };
  auto next = [&text](size_t i) { return i < text.size() ? text[i] : '\0'; };
  switch (text[0]) {
    case '>': return next(1) == '=' ? take(2, Op::Ge) : take(1, Op::Gt);
    case '<':
      if (next(1) == '=') return take(2, Op::Le);
      return next(1) == '>' ? take(2, Op::Ne) : take(1, Op::Lt);
    case '=':
      if (next(1) == '=') return take(2, Op::Eq2);
      return next(1) == '*' ? take(2, Op::Begins) : take(1, Op::Eq);
    case '*':
      if (next(1) != '=') return Op::None;
      return next(2) == '*' ? take(3, Op::Contains) : take(2, Op::Ends);
    default: return startsUpper(text, "EM") ? take(2, Op::In) : Op::None;
  }
}

// The comparison form of a value: its text upper-cased, and a digit string
// (the empty text included) zero-filled on the left to 21 characters as
// "00000000000000000000" + t from position length(t) -- so digit strings
// compare by value and the empty text is less than "0".  Read character by
// character without building it.
namespace {
struct ComparisonForm {
  std::string_view t;
  bool digits;
  size_t size() const { return digits ? 21 - (t.empty() ? 1 : 0) : t.size(); }
  unsigned char at(size_t i) const {
    if (!digits) return upperAnsiChar(t[i]);
    size_t j = (t.empty() ? 0 : t.size() - 1) + i;  // index into 20 zeros + t
    return j < 20 ? '0' : t[j - 20];
  }
};

ComparisonForm comparisonForm(std::string_view t) {
  return {t, std::all_of(t.begin(), t.end(), [](unsigned char c) { return isDigit(c); })};
}

// Two digit strings of 1 to 21 digits: both forms are the numbers
// zero-filled to 21 characters, so they compare as the digits without their
// leading zeros, shorter first.
int compareNumbers(std::string_view a, std::string_view b) {
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c == 0 ? 0 : (c < 0 ? -1 : 1);
}

int compareForms(const ComparisonForm& a, const ComparisonForm& b) {
  auto plainNumber = [](const ComparisonForm& f) { return f.digits && !f.t.empty() && f.t.size() <= 21; };
  if (plainNumber(a) && plainNumber(b)) return compareNumbers(a.t, b.t);
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++)
    if (a.at(i) != b.at(i)) return a.at(i) < b.at(i) ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
}  // namespace

static bool inList(std::string_view a, const ListRecord& list) {
  ComparisonForm key = comparisonForm(a);
  for (const std::string& item : list.items)
    if (compareForms(comparisonForm(item), key) == 0) return true;
  return false;
}

static bool endsWithFirstOccurrence(std::string_view a, std::string_view b) {
  size_t p = b.empty() ? std::string::npos : a.find(b);
  return p != std::string::npos && p + b.size() == a.size();
}

// Whether a test of order holds for a comparison's sign.
static bool orderHolds(Op op, int c) {
  switch (op) {
    case Op::Eq: return c == 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    default: return c != 0;
  }
}

static bool compareValues(Op op, std::string_view a, std::string_view b) {
  switch (op) {
    case Op::Eq2: return a == b;
    case Op::Contains: return !b.empty() && a.find(b) != std::string::npos;
    case Op::Begins: return !b.empty() && a.find(b) == 0;
    case Op::Ends: return endsWithFirstOccurrence(a, b);
    default: break;
  }
  return orderHolds(op, compareForms(comparisonForm(a), comparisonForm(b)));
}

static bool readNegation(std::string_view& text) {
  static const std::string naoAccented = ansi("NÃO");
  if (upperAnsiChar(text[0]) != 'N') return false;
  if (!startsUpper(text, naoAccented) && !startsUpper(text, "NAO")) return false;
  text.remove_prefix(3);
  trimFront(text);
  return true;
}

static bool readTest(std::string_view& text, std::string_view a, Op op, bool& result) {
  if (op == Op::In) {
    std::string name;
    const ListRecord* list = readBracketed(text, name) ? findList(name) : nullptr;
    if (!list) return false;
    result = inList(a, *list);
    return true;
  }
  std::string scratch;
  std::string_view b;
  if (!readValueView(text, b, scratch)) return false;
  result = compareValues(op, a, b);
  return true;
}

// A counter of 0 or more is written in digits alone, so against a number
// written in digits an order test compares the two numbers (as their
// comparison forms do) without writing the counter's text.  False, text
// unread, for any other test.
static bool readCounterTest(std::string_view& text, uint32_t counter, Op op, bool& result) {
  if (op == Op::Eq2 || op == Op::Contains || op == Op::Begins || op == Op::Ends || op == Op::In) return false;
  // Digits written in the line, read as readValueView reads a number.
  size_t digits = 0;
  while (digits < text.size() && isDigit(text[digits])) digits++;
  if (digits == 0 || digits > 21) return false;
  std::string_view b = text.substr(0, digits), rest = trimView(text.substr(digits));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  uint64_t v = 0;
  for (unsigned char c : b.size() > 10 ? std::string_view() : b) v = v * 10 + (c - '0');
  int c = b.size() > 10 || counter < v ? -1 : counter > v ? 1 : 0;
  result = orderHolds(op, c);
  text = rest;
  return true;
}

// Both sides are read in place: reading a value writes no variable.
Condition evalCondition(std::string_view& text) {
  Condition no{false, false};
  if (text.empty()) return no;
  bool negate = readNegation(text);
  if (negate && text.empty()) return no;
  std::string_view first = text;
  int32_t counter;
  bool counterFirst = readCounter(text, counter) && counter >= 0;
  std::string scratch;
  std::string_view a;
  if (!counterFirst) {
    text = first;
    if (!readValueView(text, a, scratch)) return no;
  }
  if (text.empty()) return no;
  Op op = readOperator(text);
  if (op == Op::None) return no;
  trimFront(text);
  if (text.empty()) return no;
  bool result;
  if (!counterFirst || !readCounterTest(text, static_cast<uint32_t>(counter), op, result)) {
    // The counter's text after all, for a test of texts.
    if (counterFirst) readValueView(first, a, scratch);
    if (!readTest(text, a, op, result)) return no;
  }
  trimFront(text);
  return {true, result != negate};
}

// ---- Scanning the stored lines ------------------------------------------

// Trimmed, upper-cased, every run of blanks reduced to one blank; written
// into out, whose room a scan reuses from line to line.
static void normaliseLine(int n, std::string& out) {
  std::string_view t = trimView(scriptLine(n));
  out.clear();
  for (unsigned char c : t)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out.push_back(upperAnsiChar(c));
}

// The first word of a stored line: up to its first blank, empty when the
// trimmed line has no blank.
static bool firstWordIs(int n, std::string_view upperWord) {
  std::string_view t = trimView(scriptLine(n));
  return t.size() > upperWord.size() && t[upperWord.size()] == ' ' && startsUpper(t, upperWord);
}

static bool opensBlock(const std::string& line) {
  if (line.compare(0, 3, "SE ") != 0) return false;
  std::string_view rest = std::string_view(line).substr(3);
  Condition c = evalCondition(rest);
  return c.readable && rest.empty();
}

void skipFalseBlock() {
  static const std::string senaoAccented = ansi("SENÃO");
  int depth = 1;
  std::string line;
  for (int n = interp.programCounter + 1; n <= interp.lineCount; n++) {
    normaliseLine(n, line);
    if (opensBlock(line)) depth++;
    else if (line == "FIM SE" && --depth == 0) {
      interp.programCounter = n;
      return;
    } else if ((line == "SENAO" || line == senaoAccented) && depth == 1) {
      interp.programCounter = n;
      return;
    }
  }
  interp.programCounter = interp.lineCount + 1;
}

// The answers of the forward scan for "FIM <word>" and the backward scan
// for a loop's header, kept per starting line.  Both read nothing but the
// stored lines (their normalised text and first words) and the line count,
// so while storeVersion() is unchanged a scan from the same line gives the
// same answer; any stored line or change of the count drops them all.  The
// scan of a false SE block is not kept: it reads conditions, which depend on
// variables and lists and can enter variable names.
namespace {
enum ScanWord { kSe, kEnquanto, kRepete, kScanWords };
constexpr std::string_view kScanWordText[kScanWords] = {"SE", "ENQUANTO", "REPETE"};

struct LineScans {
  int endBelow[kScanWords] = {-1, -1, -1};     // -1: not scanned yet
  int headerAbove[kScanWords] = {-1, -1, -1};
};
std::vector<LineScans> scans;  // by starting line
uint64_t scansVersion = 0;

int scanWordIndex(std::string_view upperWord) {
  for (int w = 0; w < kScanWords; w++)
    if (upperWord == kScanWordText[w]) return w;
  return -1;
}

LineScans& scansFrom(int line) {
  if (scansVersion != storeVersion()) {
    scans.clear();
    scansVersion = storeVersion();
  }
  if (static_cast<int>(scans.size()) <= line) scans.resize(line + 1);
  return scans[line];
}
}  // namespace

static int endBelow(int from, std::string_view upperWord) {
  std::string wanted = "FIM " + std::string(upperWord), line;
  for (int n = from + 1; n <= interp.lineCount; n++) {
    normaliseLine(n, line);
    if (line == wanted) return n;
  }
  return interp.lineCount + 1;
}

static int headerAboveScan(int from, std::string_view upperWord) {
  for (int n = from - 1; n >= 1; n--)
    if (firstWordIs(n, upperWord)) return n;
  return 0;
}

// A scan's answer from the current line, kept when the word is one of ours.
static int keptScan(std::string_view upperWord, bool below) {
  int from = interp.programCounter, w = scanWordIndex(upperWord);
  if (w < 0 || from < 0) return below ? endBelow(from, upperWord) : headerAboveScan(from, upperWord);
  LineScans& kept = scansFrom(from);
  int& answer = below ? kept.endBelow[w] : kept.headerAbove[w];
  if (answer < 0) answer = below ? endBelow(from, upperWord) : headerAboveScan(from, upperWord);
  return answer;
}

void skipToEnd(std::string_view upperWord) { interp.programCounter = keptScan(upperWord, true); }

static int headerAbove(std::string_view upperWord) { return keptScan(upperWord, false); }

// ---- Commands -------------------------------------------------------------

bool cmdSe(std::string_view args) {
  Condition c = evalCondition(args);
  if (!c.readable) return false;
  if (c.value) return args.empty() ? true : executeLine(args, true);
  if (args.empty()) skipFalseBlock();
  return true;
}

bool cmdSenao(std::string_view args) {
  if (!args.empty()) return false;
  skipToEnd("SE");
  return true;
}

bool cmdEnquanto(std::string_view args) {
  Condition c = evalCondition(args);
  if (!c.readable) return false;
  if (!c.value) skipToEnd("ENQUANTO");
  return true;
}

// One step of a counted loop: from its own line (start) or from FIM REPETE
// (continuation, with the counter's current value).
static bool repeteStep(std::string_view args, bool continuation) {
  int slot;
  int32_t value = 0, limit;
  bool known = readVariableAndNumber(args, slot, limit);
  if (!known && (!readVariable(args, slot) || args.empty())) return false;
  if (continuation && !counterValue(slot, value) && !textToInt(variable(slot), value)) return false;
  if (!known && !readInteger(args, limit)) return false;
  int64_t next = static_cast<int64_t>(value) + 1;
  if (next <= INT32_MAX) setCounter(slot, static_cast<int32_t>(next));
  else setIntText(variable(slot), next);
  if (limit < next) skipToEnd("REPETE");
  return true;
}

bool cmdRepete(std::string_view args) { return repeteStep(args, false); }

static bool fimRepete() {
  int header = headerAbove("REPETE");
  if (!header) return false;
  interp.programCounter = header;
  // The header's arguments upper-cased, kept while its stored line is.
  static std::string upperRest;
  static int restLine = 0;
  static uint64_t restVersion = 0;
  if (restLine != header || restVersion != storeVersion()) {
    std::string_view line = trimView(scriptLine(header));
    std::string_view rest = trimView(line.substr(line.find(' ') + 1));
    upperRest.resize(rest.size());
    for (size_t i = 0; i < rest.size(); i++) upperRest[i] = static_cast<char>(upperAnsiChar(rest[i]));
    restLine = header;
    restVersion = storeVersion();
  }
  return repeteStep(upperRest, true);
}

bool cmdFim(std::string_view args) {
  if (args.empty()) return false;
  unsigned char first = upperAnsiChar(args[0]);
  if (first != 'E' && first != 'R') return true;
  if (equalsUpper(args, "ENQUANTO")) {
    int header = headerAbove("ENQUANTO");
    if (!header) return false;
    interp.programCounter = header - 1;
    return true;
  }
  if (equalsUpper(args, "REPETE")) return fimRepete();
  return true;
}

static bool readTarget(std::string_view args, std::string& name) {
  if (args[0] == '@') {
    name.assign(args.substr(1));
    return !name.empty() && name.find(' ') == std::string::npos;
  }
  return readValue(args, name) && args.empty();
}

static bool jump(std::string_view args, bool call) {
  std::string name;
  if (interp.finished || args.empty() || !readTarget(args, name)) return false;
  if (call) {
    if (interp.callDepth == kMaxCallDepth) {
      sayLine("Muitas chamadas sem retorno");
      return false;
    }
    interp.callStack[interp.callDepth++] = interp.programCounter;
  }
  return findLabel(name);
}

bool cmdDesvia(std::string_view args) { return jump(args, false); }

bool cmdChama(std::string_view args) { return jump(args, true); }

bool cmdRetorna(std::string_view args) {
  if (!args.empty()) return false;
  if (interp.callDepth == 0) {
    sayLine("Retorno sem chamada");
    return false;
  }
  interp.programCounter = interp.callStack[--interp.callDepth];
  return true;
}

bool cmdTermina(std::string_view args) {
  interp.finished = true;
  interp.silentEnd = equalsUpper(args, "MUDO");
  return true;
}
