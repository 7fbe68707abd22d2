// Numbers, the time and the date spoken from recorded word sounds ("_" +
// word, cut to 8 characters, in the letters folder of the diphone voice).
// Owns its own copy of the word tables (without diacritics) and its
// collection buffer.  Plays through the wave output and waits through the
// speech front end.
#pragma once

#include <cstdint>
#include <string>

void speakNumberSounds(const std::string& text, bool feminine);
void speakTime(int hours, int minutes);
void speakCurrentTime();
void speakCurrentDate();
// The number in words of this module's tables ("tres", "cinquenta"),
// 32-bit values.
std::string numberSoundWords(int32_t value);
