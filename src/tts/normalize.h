// Text normalization for the Portuguese engine: numbers become words
// (cardinals, ordinals, decimals, digit strings), signs and lone characters
// their names, consonant-only words are spelled and abbreviations followed
// by a period expanded.  Owns the word tables; pure functions.
#pragma once

#include <cstdint>
#include <string>

std::string normalizeText(const std::string& text);
// The Portuguese name of a Windows-1252 character ("" when it has none).
std::string charName(uint8_t code);
// value: 0 .. 999999999999999.
std::string cardinalWords(int64_t value);
// gender: 'm' or 'f'.
std::string ordinalWords(char gender, int64_t value);
