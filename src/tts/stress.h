// Where the stress of a Portuguese word falls, from its spelling alone: a
// written accent decides, otherwise the word's ending.  Pure; owns nothing.
#pragma once

#include <string>

// The 1-based index of the stressed letter, 0 when the word has no vowel.
int stressPosition(const std::string& word);
