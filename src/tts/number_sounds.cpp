// Placeholder until the recorded number words land: only the speech log hears.
#include "tts/number_sounds.h"

#include <cstdio>

#include "speech/speech.h"

void speakNumberSounds(const std::string&, bool) {}
void speakTime(int hours, int minutes) {
  char text[16];
  snprintf(text, sizeof text, "%02d:%02d", hours, minutes);
  speechLog("time", text);
}
void speakCurrentTime() {}
void speakCurrentDate() {}
std::string numberSoundWords(int32_t value) { return std::to_string(value); }
