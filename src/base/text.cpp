// Text rules of the interpreter: trimming, the strict integer conversion and
// decimal writing.  Owns no state.
#include "base/text.h"

#include "base/codepage.h"

static int hexDigit(unsigned char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Eight hex digits at most, so the value fits 32 bits and wraps to a signed number: "$FFFFFFFF"
// gives -1. On failure value is left unchanged.
static bool hexToInt(std::string_view digits, int32_t& value) {
  if (digits.empty() || digits.size() > 8) return false;
  uint32_t v = 0;
  for (unsigned char c : digits) {
    int d = hexDigit(c);
    if (d < 0) return false;
    v = v * 16 + d;
  }
  value = static_cast<int32_t>(v);
  return true;
}

static bool signedDigits(std::string_view text, int32_t& value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  // Nine digits cannot pass 32 bits: only longer texts (leading zeros
  // included) are checked digit by digit.
  const bool mayPass = text.size() > 9;
  uint64_t v = 0;
  for (unsigned char c : text) {
    // Unsigned subtraction makes bytes below '0' wrap to large numbers, so one test rejects
    // non-digits on both sides.
    unsigned d = c - '0';
    if (d > 9) return false;
    v = v * 10 + d;
    // Stops the 64-bit sum from overflowing on long texts; 2147483648 is let through so that
    // "-2147483648" can pass.
    if (mayPass && v > 2147483648ULL) return false;
  }
  if (!negative && v > INT32_MAX) return false;
  // Negating in unsigned turns 2147483648 into INT32_MIN without signed overflow.
  value = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : static_cast<int32_t>(v);
  return true;
}

// Only leading blanks are skipped, so a trailing blank fails. The hex forms take no sign, and a
// lone "$" or "x" fails on its empty digits.
bool textToInt(std::string_view text, int32_t& value) {
  while (!text.empty() && text[0] == ' ') text.remove_prefix(1);
  if (text.empty()) return false;
  if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') return hexToInt(text.substr(1), value);
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return hexToInt(text.substr(2), value);
  return signedDigits(text, value);
}

bool decimalToInt(std::string_view text, int32_t& value) { return signedDigits(trimView(text), value); }

// Digits written backwards into a buffer of 20, returning where they start.
static char* decimalDigits(int64_t value, char* end) {
  // Negating in unsigned also handles INT64_MIN: 0 - 2^63 is 2^63 as a uint64.
  uint64_t v = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  if (value < 0) *--p = '-';
  return p;
}

void appendIntText(std::string& out, int64_t value) {
  // 24 bytes hold the 19 digits of any int64 plus a sign.
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = decimalDigits(value, end);
  out.append(p, static_cast<size_t>(end - p));
}

void setIntText(std::string& out, int64_t value) {
  out.clear();
  appendIntText(out, value);
}

std::string intToText(int64_t value) {
  std::string text;
  appendIntText(text, value);
  return text;
}

std::string ansi(const char* utf8) { return utf8ToAnsi(utf8); }

// Only the bytes of text are upper-cased, so upperWord must already be upper case or a lower-case
// letter in it never matches.
bool startsUpper(std::string_view text, std::string_view upperWord) {
  if (text.size() < upperWord.size()) return false;
  for (size_t i = 0; i < upperWord.size(); i++)
    if (upperAnsiChar(text[i]) != static_cast<unsigned char>(upperWord[i])) return false;
  return true;
}

bool equalsUpper(std::string_view text, std::string_view upperWord) {
  return text.size() == upperWord.size() && startsUpper(text, upperWord);
}
