// The recorded voice's units as sounds: a unit name of the notation
// ("$KA", "$LHEH", "$PACIRC", "$AWTIL", "$S", "$Z@", "$TCHY") read as
// onset, vowel, glide, coda and nasality, said by espeak-ng inside a
// carrier and cut out at its phoneme events.  "@", and a glide with no
// vowel before it, are the unstressed vowels that end a word.  Knows the notation's letters and espeak-ng's phonemes;
// knows nothing of the rules, the index or the program.
#pragma once

#include <string>
#include <vector>

namespace units {

// The pace the units are said at: a stressed vowel of about 125 ms.
constexpr int kWordsPerMinute = 200;

// What a name is made of; false when it is not a name of the notation.
struct Parts {
  std::string onset, vowel, glide, coda, nasal;  // nasal: "", "CIRC" or "TIL"
  bool murmur = false;                            // "$NN", the nasal tail
};
bool parseName(const std::string& name, Parts& parts);

// Starts espeak-ng with the source voice at the units' pace, monotone.
bool startEspeak();

// The names a missing unit falls back on when the voice splits it: every
// vowel, nasal vowel and glide alone, every consonant alone, the nasal tail.
std::vector<std::string> fallbackPieces();

// The unit's samples at the recordings' rate, on the 16-bit scale, cut from
// espeak-ng (started by startEspeak); empty when the name is not of the
// notation or espeak-ng did not say the carrier as asked.
std::vector<float> makeUnit(const std::string& name);

}  // namespace units
