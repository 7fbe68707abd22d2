// The script's commands for other programs' windows and for the keyboard,
// the mouse and the clipboard: DIGITA, ACIONA, CLICA, TRANSFERE, JANELA,
// CAPTURA and HANDLE.  Each takes the trimmed argument text and returns
// success; none writes a message.
#pragma once

#include <string_view>

bool cmdDigita(std::string_view args);
bool cmdAciona(std::string_view args);
bool cmdClica(std::string_view args);
bool cmdTransfere(std::string_view args);
bool cmdJanela(std::string_view args);
bool cmdCaptura(std::string_view args);
bool cmdHandle(std::string_view args);

// ACIONA's text (upper-cased, prefixes stripped) to a virtual key and its
// modifiers as pressKey takes them; false when it names no key.
struct NamedKey {
  int virtualKey = 0;
  bool ctrl = false, shift = false, alt = false;
};
bool parseKeyName(const std::string_view text, NamedKey& key);
