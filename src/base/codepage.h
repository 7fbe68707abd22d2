// Windows-1252 <-> UTF-8, used at the edges (terminal, file names, logs).
#pragma once

#include <cstdint>
#include <string>

std::string ansiToUtf8(const std::string& ansi);
// Characters with no Windows-1252 form become "?".
std::string utf8ToAnsi(const std::string& utf8);
// The same for text that must be sound UTF-8 as a whole: false (and ansi
// empty) at the first broken, cut-off, overlong or out-of-range sequence.
bool utf8ToAnsiStrict(const std::string& utf8, std::string& ansi);
// Equality of two ANSI texts under the program's upper-casing (a-z and bytes
// 224-255 lowered by 32), as file names and configuration keys compare.
bool ansiEqualNoCase(const std::string& a, const std::string& b);
// Upper case as the Windows locale makes it for Windows-1252 (AnsiUpperCase):
// a-z and 224-254 except 247 lowered by 32, and š œ ž ÿ to Š Œ Ž Ÿ; µ and ß
// stay.  The program's own upper-casing (upperAnsi) is a simpler rule.
std::string ansiUpperCase(const std::string& text);
// The program's own upper-casing: a-z and bytes 224-255 lowered by 32.
std::string upperAnsi(const std::string& text);
// Inline: the interpreter compares every command word and label with it.
inline uint8_t upperAnsiChar(uint8_t c) {
  return ((c >= 'a' && c <= 'z') || c >= 224) ? static_cast<uint8_t>(c - 32) : c;
}
// Its counterpart (AnsiLowerCase): A-Z and 192-222 except 215 raised by 32,
// and Š Œ Ž Ÿ to š œ ž ÿ.
std::string ansiLowerCase(const std::string& text);
