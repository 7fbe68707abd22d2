// Placeholder until text normalization lands.
#include "tts/normalize.h"

std::string normalizeText(const std::string& text) { return text; }
std::string charName(uint8_t) { return ""; }
std::string cardinalWords(int64_t value) { return std::to_string(value); }
std::string ordinalWords(char, int64_t value) { return std::to_string(value); }
