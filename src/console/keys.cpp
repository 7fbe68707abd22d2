// The key buffer and the plain line input behind standard input.  Owns the
// 64 waiting codes, each with the Shift, Ctrl and Alt state it was typed
// with; the backend fills them inside the pumps.  Must not speak.
#include <cstring>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"

namespace {

uint8_t keyBuffer[kKeyBufferSize];
KeyModifiers keyHeld[kKeyBufferSize];
int keysWaiting = 0;
KeyModifiers heldModifiers;  // as the last key event left them, or the key last read

void append(uint8_t code) {
  keyHeld[keysWaiting] = heldModifiers;
  keyBuffer[keysWaiting++] = code;
}

// A key read brings back the modifiers it was typed with, so keys typed
// ahead are read with their own Shift, Ctrl and Alt.
uint8_t takeFirstKey() {
  uint8_t code = keyBuffer[0];
  heldModifiers = keyHeld[0];
  --keysWaiting;
  memmove(keyBuffer, keyBuffer + 1, keysWaiting);
  memmove(keyHeld, keyHeld + 1, keysWaiting * sizeof keyHeld[0]);
  return code;
}

}  // namespace

void pushKey(uint8_t code) {
  if (keysWaiting < kKeyBufferSize) append(code);
  consoleWakeUp();
}

void pushSpecialKey(uint8_t extended) {
  if (keysWaiting <= kKeyBufferSize - 2) {
    append(0);
    append(extended);
  }
  consoleWakeUp();
}

bool keyPressed() {
  openConsole();
  pumpAllMessages();
  return keysWaiting > 0;
}

uint8_t readKey() {
  if (!keyPressed()) consoleAwaitKey();
  return takeFirstKey();
}

void flushKeys() {
  while (keyPressed()) readKey();
}

int keyCount() { return keysWaiting; }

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

// The line ends at Enter; Backspace takes back a character; a special key's
// 0 is dropped and its extended code counts as typed.  Two places are kept
// for the line end.
int readConsoleLine(char* buffer, int capacity) {
  int count = 0;
  uint8_t c;
  do {
    c = readKey();
    if (c == 8 && count > 0) {
      writeCharToConsole(8);
      --count;
    } else if (c >= 32 && count < capacity - 2) {
      buffer[count++] = static_cast<char>(c);
      writeCharToConsole(c);
    }
  } while (c != 13);
  writeToConsole("\r\n", 2);
  if (capacity < 2) return 0;
  buffer[count++] = 13;
  buffer[count++] = 10;
  return count;
}

KeyModifiers keyModifiers() { return heldModifiers; }

void setKeyModifiers(KeyModifiers held) { heldModifiers = held; }
