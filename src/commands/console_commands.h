// The commands through which a script talks to the user: writing and
// speaking, lines and keys, sounds, the console window, pauses and CMD.
#pragma once

#include <string>

// The key notation of one-key reads: the character, "#" + code, or
// "#0#" + scan code, with the Shift/Ctrl/Alt flags "100" in front when asked.
std::string keyNotation(uint8_t code, uint8_t scan, bool withFlags);
