// Variables, argument readers and the integer expression evaluator.
// Owns the 127 variable slots and the list of variable names; never writes
// to the console (readers fail quietly and the command fails its line).
#include "interpreter/values.h"

#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "interpreter/recent_texts.h"

static std::string slots[kVariableSlots];
// A slot's number beside its text: `known` while the text is (or, when
// `textBehind`, is yet to be written as) the number in decimal.
namespace {
struct SlotNumber {
  bool known = false;
  bool textBehind = false;
  int32_t value = 0;
};
}  // namespace
static SlotNumber numbers[kVariableSlots];
// The names in the order they were met (a name's slot follows from its
// place) and the same names by name, so a script with many names finds each
// at the cost of one.
static std::vector<std::string> variableNames;
static std::unordered_map<std::string, int> slotByName;

// The names met most lately, by their length and first letters: a hit is
// checked against the name and spares upper-casing and hashing it.  A name
// keeps its slot until the variables are reset, which empties this too.
namespace {
struct RecentName {
  std::string upper;
  int slot = -1;
};
RecentName recentNames[64];

RecentName& recentFor(std::string_view name) {
  unsigned h = static_cast<unsigned>(name.size()) * 31u + upperAscii(name[0]) * 7u + upperAscii(name.back());
  return recentNames[h & 63];
}
}  // namespace

static void forgetVariableAndNumbers();

void resetVariables() {
  variableNames.clear();
  slotByName.clear();
  for (RecentName& r : recentNames) r.slot = -1;
  forgetVariableAndNumbers();
  for (std::string& s : slots) s.clear();
  for (SlotNumber& n : numbers) n = SlotNumber{};
}

// The slot's text, written first when only its number was.
static const std::string& slotText(int slot) {
  SlotNumber& n = numbers[slot];
  if (n.textBehind) {
    setIntText(slots[slot], n.value);
    n.textBehind = false;
  }
  return slots[slot];
}

std::string& variable(int slot) {
  slotText(slot);
  numbers[slot].known = false;
  return slots[slot];
}

// The text a counter's number stands for: decimal digits without leading
// zeros, a minus before any but zero.
static bool isPlainDecimal(std::string_view t) {
  size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  if (i == t.size() || (t[i] == '0' && (i == 1 || t.size() > 1))) return t == "0";
  for (; i < t.size(); i++)
    if (!isDigit(t[i])) return false;
  return true;
}

bool counterValue(int slot, int32_t& n) {
  SlotNumber& kept = numbers[slot];
  if (!kept.known) {
    const std::string& t = slots[slot];
    if (!isPlainDecimal(t) || !textToInt(t, kept.value)) return false;
    kept.known = true;
  }
  n = kept.value;
  return true;
}

void setCounter(int slot, int32_t n) { numbers[slot] = SlotNumber{true, true, n}; }

static size_t decimalLength(int32_t n) {
  size_t length = n < 0 ? 2 : 1;
  for (uint32_t v = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n); v >= 10; v /= 10) length++;
  return length;
}

// Only the slots a name has reached can hold anything.  A counter's text not
// yet written counts as long as it will be.
size_t variableBytes() {
  size_t total = 0;
  for (size_t slot = 0; slot < kLetterVariables + variableNames.size(); ++slot)
    total += numbers[slot].textBehind ? decimalLength(numbers[slot].value) : slots[slot].size();
  return total;
}

int namedVariableCount() { return static_cast<int>(variableNames.size()); }

static bool isNameChar(unsigned char c) { return isDigit(c) || isAsciiLetter(c) || c == '_'; }

static bool isExprNameChar(unsigned char c) { return isDigit(c) || isAsciiLetter(c); }

static bool isRecent(const RecentName& r, std::string_view name) {
  if (r.slot < 0 || r.upper.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); i++)
    if (static_cast<unsigned char>(r.upper[i]) != upperAscii(name[i])) return false;
  return true;
}

// A name (as written: its a-z letters are upper-cased here) not yet known
// takes the next free named slot; when all are taken the read fails, so no
// slot is ever shared.
static bool slotOfName(std::string_view name, int& slot) {
  RecentName& recent = recentFor(name);
  if (isRecent(recent, name)) {
    slot = recent.slot;
    return true;
  }
  static std::string upper;  // kept to spare an allocation per read
  upper.resize(name.size());
  for (size_t i = 0; i < name.size(); i++) upper[i] = static_cast<char>(upperAscii(name[i]));
  auto known = slotByName.find(upper);
  if (known != slotByName.end()) {
    slot = known->second;
  } else {
    if (variableNames.size() >= kNamedVariables) return false;
    variableNames.push_back(upper);
    slot = kLetterVariables + static_cast<int>(variableNames.size()) - 1;
    slotByName.emplace(upper, slot);
  }
  recent.upper = upper;
  recent.slot = slot;
  return true;
}

bool readVarName(std::string_view& text, int& slot) {
  text.remove_prefix(1);
  if (text.empty()) return false;
  size_t i = 0;
  while (i < text.size() && isNameChar(text[i])) i++;
  if (i == 0 || !slotOfName(text.substr(0, i), slot)) return false;
  text.remove_prefix(i);
  trimFront(text);
  return true;
}

bool readVariable(std::string_view& text, int& slot) {
  trimFront(text);
  if (text.empty()) return false;
  if (text[0] == '$') return readVarName(text, slot);
  if (!isAsciiLetter(text[0])) return false;
  slot = upperAscii(text[0]) - 'A';
  text.remove_prefix(1);
  if (!text.empty() && (isDigit(text[0]) || isAsciiLetter(text[0]))) return false;
  trimFront(text);
  return true;
}

static std::string_view numberLiteral(std::string_view& text) {
  size_t i = 1;
  while (i < text.size() && isDigit(text[i])) i++;
  std::string_view value = text.substr(0, i);
  text.remove_prefix(i);
  return value;
}

// Doubled quotes stand for one: only a text that has them is built.
static std::string_view stringLiteral(std::string_view& text, std::string& scratch) {
  text.remove_prefix(1);
  size_t q = text.find('"');
  if (q == std::string_view::npos || q + 1 >= text.size() || text[q + 1] != '"') {
    std::string_view value = text.substr(0, q);
    text.remove_prefix(q == std::string_view::npos ? text.size() : q + 1);
    return value;
  }
  scratch.clear();
  for (;;) {
    q = text.find('"');
    if (q == std::string_view::npos) {
      scratch.append(text);
      text = {};
      break;
    }
    scratch.append(text.substr(0, q));
    text.remove_prefix(q + 1);
    if (text.empty() || text[0] != '"') break;
    scratch.push_back('"');
    text.remove_prefix(1);
  }
  return scratch;
}

static bool readParenthesised(std::string_view& text, std::string& value) {
  text.remove_prefix(1);
  int32_t n;
  if (!evalExpression(text, n)) return false;
  trimFront(text);
  if (text.empty() || text[0] != ')') return false;
  text.remove_prefix(1);
  setIntText(value, n);
  return true;
}

bool readDecimal(std::string_view& text, int32_t& value) {
  std::string scratch;
  std::string_view number;
  return readValueView(text, number, scratch) && decimalToInt(number, value);
}

bool readValueView(std::string_view& text, std::string_view& value, std::string& scratch) {
  trimFront(text);
  if (text.empty()) return false;
  unsigned char c = text[0];
  if (c == '-' || isDigit(c)) {
    value = numberLiteral(text);
  } else if (c == '"') {
    value = stringLiteral(text, scratch);
  } else if (c == '$') {
    int slot;
    if (!readVarName(text, slot)) return false;
    value = slotText(slot);
  } else if (isAsciiLetter(c)) {
    value = slotText(upperAscii(c) - 'A');
    text.remove_prefix(1);
  } else if (c == '(') {
    if (!readParenthesised(text, scratch)) return false;
    value = scratch;
  } else {
    return false;
  }
  trimFront(text);
  return true;
}

bool readCounter(std::string_view& text, int32_t& n) {
  std::string_view rest = trimView(text);
  if (rest.empty()) return false;
  int slot;
  if (rest[0] == '$') {
    if (!readVarName(rest, slot)) return false;
  } else if (isAsciiLetter(rest[0])) {
    slot = upperAscii(rest[0]) - 'A';
    rest.remove_prefix(1);
    trimFront(rest);
  } else {
    return false;
  }
  if (!counterValue(slot, n)) return false;
  text = rest;
  return true;
}

bool readValue(std::string_view& text, std::string& value) {
  std::string_view view;
  if (!readValueView(text, view, value)) return false;
  if (view.data() != value.data()) value.assign(view);
  return true;
}

bool readInteger(std::string_view& text, int32_t& n) {
  std::string scratch;
  std::string_view view;
  return readValueView(text, view, scratch) && textToInt(view, n);
}

// The arguments of the SOMA and REPETE lines run lately, by their text: a
// loop reads the same few again and again.  What they read depends on their
// text and on the names' slots, which stay until the variables are reset.
namespace {
constexpr size_t kLongestKeptArguments = 64;
struct VariableAndNumber {
  std::string text;  // empty: unused
  int slot = 0;
  int32_t n = 0;
};
RecentTexts<VariableAndNumber, 32> keptArguments;
}  // namespace

static void forgetVariableAndNumbers() { keptArguments.clear(); }

static bool isNumberLiteral(std::string_view t) {
  size_t i = !t.empty() && t[0] == '-' ? 1 : 0;
  if (i == t.size()) return false;
  for (; i < t.size(); i++)
    if (!isDigit(t[i])) return false;
  return true;
}

bool readVariableAndNumber(std::string_view args, int& slot, int32_t& n) {
  args = trimView(args);
  if (args.empty() || args.size() > kLongestKeptArguments) return false;
  VariableAndNumber* place = nullptr;
  VariableAndNumber* k = keptArguments.find(args, place);
  if (!k) {
    std::string_view rest = args;
    int s;
    int32_t v;
    if (!readVariable(rest, s) || !isNumberLiteral(rest) || !readInteger(rest, v)) return false;
    k = place;
    k->text.assign(args);
    k->slot = s;
    k->n = v;
  }
  slot = k->slot;
  n = k->n;
  return true;
}

bool readChannel(std::string_view& text, int& channel) {
  trimFront(text);
  if (text.size() < 2 || text[0] != '#' || !isDigit(text[1])) return false;
  channel = text[1] - '0';
  text.remove_prefix(2);
  if (!text.empty() && text[0] != ' ') return false;
  trimFront(text);
  return true;
}

bool readBracketed(std::string_view& text, std::string& name) {
  trimFront(text);
  if (text.size() < 2 || text[0] != '[') return false;
  text.remove_prefix(1);
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == ']' && !name.empty()) {
      text.remove_prefix(i + 1);
      return true;
    }
    name.push_back(text[i]);
  }
  return false;
}

// ---- Integer expressions -------------------------------------------------

namespace {

enum class Tok { End, Number, Invalid, LParen, RParen, Star, Plus, Minus, Slash };

// Nesting deeper than this fails the expression instead of the stack.
constexpr int kMaxExpressionDepth = 2000;

struct Lexer {
  std::string_view text;
  size_t pos = 0;
  size_t start = 0;
  Tok tok = Tok::End;
  int32_t value = 0;
  int depth = 0;
};

Tok operatorToken(unsigned char c) {
  switch (c) {
    case '(': return Tok::LParen;
    case ')': return Tok::RParen;
    case '*': return Tok::Star;
    case '+': return Tok::Plus;
    case '-': return Tok::Minus;
    case '/': return Tok::Slash;
    default: return Tok::Invalid;
  }
}

void lexVariable(Lexer& lx) {
  size_t end = lx.pos + 1;
  if (lx.text[lx.pos] == '$')
    while (end < lx.text.size() && isExprNameChar(lx.text[end])) end++;
  std::string_view token = lx.text.substr(lx.pos, end - lx.pos);
  lx.pos = end;
  int32_t n;
  bool ok = readInteger(token, n);
  lx.tok = ok ? Tok::Number : Tok::Invalid;
  lx.value = ok ? n : 0;
}

void nextToken(Lexer& lx) {
  while (lx.pos < lx.text.size() && lx.text[lx.pos] == ' ') lx.pos++;
  lx.start = lx.pos;
  if (lx.pos >= lx.text.size()) {
    lx.tok = Tok::End;
    return;
  }
  unsigned char c = lx.text[lx.pos];
  if (isDigit(c)) {
    uint32_t v = 0;
    while (lx.pos < lx.text.size() && isDigit(lx.text[lx.pos])) v = v * 10 + (lx.text[lx.pos++] - '0');
    lx.tok = Tok::Number;
    lx.value = static_cast<int32_t>(v);
  } else if (c == '$' || isAsciiLetter(c)) {
    lexVariable(lx);
  } else {
    lx.tok = operatorToken(c);
    lx.pos++;
  }
}

bool parseSum(Lexer& lx, int32_t& value);

bool parseFactor(Lexer& lx, int32_t& value) {
  if (++lx.depth > kMaxExpressionDepth) return false;
  bool ok = false;
  if (lx.tok == Tok::Number) {
    value = lx.value;
    nextToken(lx);
    ok = true;
  } else if (lx.tok == Tok::LParen) {
    nextToken(lx);
    ok = parseSum(lx, value) && lx.tok == Tok::RParen;
    if (ok) nextToken(lx);
  } else if (lx.tok == Tok::Minus) {
    nextToken(lx);
    ok = parseFactor(lx, value);
    if (ok) value = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
  }
  lx.depth--;
  return ok;
}

// The most negative number divided by -1 has no 32-bit result: it fails like
// a division by zero rather than wrapping or trapping.
bool combine(Tok op, int32_t& left, int32_t right) {
  uint32_t a = static_cast<uint32_t>(left), b = static_cast<uint32_t>(right);
  switch (op) {
    case Tok::Star: left = static_cast<int32_t>(a * b); return true;
    case Tok::Plus: left = static_cast<int32_t>(a + b); return true;
    case Tok::Minus: left = static_cast<int32_t>(a - b); return true;
    default:
      if (right == 0 || (left == INT32_MIN && right == -1)) return false;
      left /= right;
      return true;
  }
}

using Level = bool (*)(Lexer&, int32_t&);

// One level of left-associative operators; a dangling operator before a token
// that is not one of this level's operators is ignored.
bool parseLevel(Lexer& lx, int32_t& value, Level operand, Tok op1, Tok op2) {
  if (!operand(lx, value)) return false;
  while (lx.tok == op1 || lx.tok == op2) {
    Tok op = lx.tok;
    nextToken(lx);
    int32_t right;
    if (!operand(lx, right)) return !(lx.tok == op1 || lx.tok == op2);
    if (!combine(op, value, right)) return false;
  }
  return true;
}

bool parseTerm(Lexer& lx, int32_t& value) {
  return parseLevel(lx, value, parseFactor, Tok::Star, Tok::Slash);
}

bool parseSum(Lexer& lx, int32_t& value) {
  return parseLevel(lx, value, parseTerm, Tok::Plus, Tok::Minus);
}

}  // namespace

bool evalExpression(std::string_view& text, int32_t& value) {
  Lexer lx;
  lx.text = text;
  nextToken(lx);
  value = 0;
  bool ok = parseSum(lx, value);
  text.remove_prefix(lx.start);
  return ok;
}
