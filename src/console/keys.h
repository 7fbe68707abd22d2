// The reads of the key buffer that wait for a key: they open the console
// and pump it, so that keys typed meanwhile come in.  The buffer itself
// (pushes, counts, modifiers) is key_buffer.h; keyPressed, the look without
// waiting, is one of the console's pumps (console.h).  Must not touch speech.
#pragma once

#include "console/console.h"
#include "console/key_buffer.h"

uint8_t readKey();
void flushKeys();

// Plain line input behind standard input: returns the count stored in buffer,
// line end (13, 10) included.
int readConsoleLine(char* buffer, int capacity);
