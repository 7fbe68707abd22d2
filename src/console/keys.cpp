// The reads that wait for a key, and the plain line input behind standard
// input.  They own nothing: the codes are the key buffer's, the waiting is
// the console's.  Must not speak.
#include "console/keys.h"

#include "console/backend.h"

uint8_t readKey() {
  if (!keyPressed()) consoleAwaitKey();
  return takeNextKey();
}

void flushKeys() {
  while (keyPressed()) readKey();
}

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
