// The refreshable braille display, behind a small struct of operations: one
// line of cells that shows a text with its cursor, and the keys the display
// sends back.  The BrlAPI backend talks to BRLTTY; callers never see its
// headers.  The operations are used from one thread only (the console's
// braille worker), which may block in them.
#pragma once

#include <string>

// A key from the display, already sorted into what the console acts on.
struct BrailleKey {
  enum Kind { Route, LineUp, LineDown, PanLeft, PanRight, Typed, TypedSpecial } kind = Typed;
  // Route: the cell, from 1.  Typed: a Windows-1252 character code.
  // TypedSpecial: the PC extended code (the key buffer's 0 + code).
  int value = 0;
};

struct BrailleDisplay {
  const char* name;
  // Takes the display; false when there is none to take now.
  bool (*connect)();
  // The text cells of the display (0 when not connected).
  int (*cells)();
  // Shows one window of text (Windows-1252, exactly cells() characters)
  // with dots 7 and 8 under the cell `cursor` (from 1; 0: no cursor).
  // False when the connection is gone.
  bool (*show)(const std::string& text, int cursor);
  // A descriptor that turns readable when keys (or the end of the
  // connection) arrive; -1 when not connected.
  int (*keyDescriptor)();
  // The next key: 1 one was read, 0 none is waiting, -1 the connection is
  // gone.
  int (*readKey)(BrailleKey& key);
  void (*disconnect)();
};

// BRLTTY through BrlAPI: the default socket, or BRLAPI_HOST and BRLAPI_AUTH.
// From its module (libouvino_braille.so), loaded at the first call; null
// when the module is missing.
const BrailleDisplay* brlapiBrailleDisplay();
