// The system-voice back-ends: SAPI 4 (voice, speed and pitch, counted text
// buffers and an audio flag kept by its notices) and SAPI 5 / 5.4 (voice
// and rate, a completion test), each over the system-voice facility.  Owns
// the back-ends' flags and counters; must not touch the grid.
#pragma once

#include <string>

bool sapi4Open(int voice, int speed, int pitch);
void sapi4Speak(const std::string& text);
bool sapi4Busy(int flag);  // flag 1: texts still in the engine only
void sapi4Stop();
void sapi4Close();

// SAPI 5 and the 5.4 voice class behave alike.
bool sapi5Open(int voice, int rate, int pitch);
void sapi5Speak(const std::string& text);
bool sapi5Busy(int flag);
void sapi5Stop();
void sapi5Close();
