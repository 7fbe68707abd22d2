// The key buffer: 64 one-byte codes, a special key being 0 followed by its
// extended code, each with the Shift, Ctrl and Alt state it was typed with.
// Filled by the backends' event handling, the braille display and the
// terminal's decoder inside the pumps; emptied by the reads in keys.h.
// Knows nothing of the console: a key pushed wakes it through the hook the
// console gives.  Must not touch speech.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kKeyBufferSize = 64;

void pushKey(uint8_t code);
// A special key: 0 and its extended code, appended only when two places are free.
void pushSpecialKey(uint8_t extended);
int keyCount();
// Takes the first waiting code and brings back the modifiers it was typed
// with; only when keyCount() > 0.
uint8_t takeNextKey();
// Takes the first waiting key with this code (never the second half of a
// special key) without pumping; false when none waits.
bool takeWaitingKey(uint8_t code);
// Drops the waiting codes without pumping (the end of the program).
void clearKeyBuffer();
// Shift, Ctrl and Alt: as the last key event left them, and once a key has
// been read, as that key was typed.  A key pushed takes the state set last.
struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false;
};
KeyModifiers keyModifiers();
void setKeyModifiers(KeyModifiers held);

// What a push runs after it, full buffer or not, so that a wait for input
// ends (the console's wake-up, given as the program starts; safe from any
// thread).  Null runs nothing.
void keyBufferSetWakeUp(void (*wakeUp)());
// Runs it without a push, for a key on its way that the next pump will
// push (the braille display's, from its worker thread).
void keyBufferWakeUp();
