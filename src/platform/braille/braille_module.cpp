// The BrlAPI display as the program reaches it: its module, loaded when the
// braille view first starts.  Owns nothing.
#include "platform/braille/braille.h"
#include "platform/library/library.h"

const BrailleDisplay* brlapiBrailleDisplay() {
  return static_cast<const BrailleDisplay*>(libraryBackend("braille"));
}
