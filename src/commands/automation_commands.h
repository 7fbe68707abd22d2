// The script's commands for other programs' windows and for the keyboard,
// the mouse and the clipboard: DIGITA, ACIONA, CLICA, TRANSFERE, JANELA,
// CAPTURA and HANDLE (their handlers are declared with every other in
// interpreter/command_handlers.h); and the key names ACIONA reads.
#pragma once

#include <string_view>

// ACIONA's text (upper-cased, prefixes stripped) to a virtual key and its
// modifiers as pressKey takes them; false when it names no key.
struct NamedKey {
  int virtualKey = 0;
  bool ctrl = false, shift = false, alt = false;
};
bool parseKeyName(const std::string_view text, NamedKey& key);
