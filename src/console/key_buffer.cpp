// The key buffer.  Owns the 64 waiting codes, each with the Shift, Ctrl and
// Alt state it was typed with, and the wake-up a push runs.
#include "console/key_buffer.h"

#include <cstring>

namespace {

uint8_t keyBuffer[kKeyBufferSize];
KeyModifiers keyHeld[kKeyBufferSize];
int keysWaiting = 0;
KeyModifiers heldModifiers;  // as the last key event left them, or the key last read
void (*wakeUpHook)() = nullptr;  // constant-initialized, so the console may give it from its own initializer

void append(uint8_t code) {
  keyHeld[keysWaiting] = heldModifiers;
  keyBuffer[keysWaiting++] = code;
}

}  // namespace

void pushKey(uint8_t code) {
  if (keysWaiting < kKeyBufferSize) append(code);
  keyBufferWakeUp();
}

void pushSpecialKey(uint8_t extended) {
  if (keysWaiting <= kKeyBufferSize - 2) {
    append(0);
    append(extended);
  }
  keyBufferWakeUp();
}

int keyCount() { return keysWaiting; }

// A key read brings back the modifiers it was typed with, so keys typed
// ahead are read with their own Shift, Ctrl and Alt.
uint8_t takeNextKey() {
  uint8_t code = keyBuffer[0];
  heldModifiers = keyHeld[0];
  --keysWaiting;
  memmove(keyBuffer, keyBuffer + 1, keysWaiting);
  memmove(keyHeld, keyHeld + 1, keysWaiting * sizeof keyHeld[0]);
  return code;
}

bool takeWaitingKey(uint8_t code) {
  for (int i = 0; i < keysWaiting; i += keyBuffer[i] == 0 ? 2 : 1) {
    if (keyBuffer[i] != code) continue;
    --keysWaiting;
    memmove(keyBuffer + i, keyBuffer + i + 1, keysWaiting - i);
    memmove(keyHeld + i, keyHeld + i + 1, (keysWaiting - i) * sizeof keyHeld[0]);
    return true;
  }
  return false;
}

void clearKeyBuffer() { keysWaiting = 0; }

KeyModifiers keyModifiers() { return heldModifiers; }

void setKeyModifiers(KeyModifiers held) { heldModifiers = held; }

void keyBufferSetWakeUp(void (*wakeUp)()) { wakeUpHook = wakeUp; }

void keyBufferWakeUp() {
  if (wakeUpHook) wakeUpHook();
}
