// Text normalization for the Portuguese engine: numbers become words
// (cardinals, ordinals, decimals, digit strings), signs and lone characters
// their names, consonant-only words are spelled and abbreviations followed
// by a period expanded.  Owns the word tables; pure functions.
#pragma once

#include <cstdint>
#include <string>

std::string normalizeText(const std::string& text);
// The letters of the engine's words: A-Z, a-z and the accented letters of
// Portuguese (À Á Â Ã Ç É Ê Ì Í Ñ Ó Ô Õ Ù Ú Ü in both cases).
bool isPortugueseLetter(uint8_t c);
// The Portuguese name of a Windows-1252 character ("" when it has none).
std::string charName(uint8_t code);
// value: 0 .. 999999999999999 (anything else gives "").
std::string cardinalWords(int64_t value);
// gender: 'm' or 'f'; from 2000 on the cardinal is said.
std::string ordinalWords(char gender, int64_t value);

// The words cardinal numbers are made of (Windows-1252), indexed by the
// digit; tens from 2, hundreds from 1.  The recorded-sound module speaks
// numbers from its own copy, so the algorithm takes the words it is given.
struct NumberWords {
  std::string units[10], teens[10], tens[10], hundreds[10];
};
const NumberWords& numberWords();
std::string cardinalWordsWith(const NumberWords& words, int64_t value);
