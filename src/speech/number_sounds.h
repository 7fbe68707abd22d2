// Numbers, the time and the date spoken from recorded word sounds ("_" +
// word, cut to 8 characters, in the letters folder of the diphone voice).
// Owns its own copy of the word tables (without diacritics) and its
// collection buffer.  Plays through the wave output and waits through the
// waits below the voices (speaking).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

void speakNumberSounds(const std::string& text, bool feminine);
void speakTime(int hours, int minutes);
void speakCurrentTime();
void speakCurrentDate();
// The date as speakCurrentDate says it; weekday 0 = Sunday.
void speakDate(int year, int month, int day, int weekday);
// The number in words of this module's tables ("tres", "cinquenta"),
// 32-bit values.
std::string numberSoundWords(int32_t value);

// Where the collected sounds go: null (the default) plays each buffer
// through the wave output and waits until it has sounded; tests take the
// buffers instead.  image: the 44-byte wave header, then at most 30000
// bytes of samples; size counts both.
using NumberSoundsPlayer = void (*)(uint8_t* image, size_t size);
void numberSoundsSetPlayer(NumberSoundsPlayer player);
