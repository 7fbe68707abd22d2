// TOCA, MCI, MENSAGEM and MIDI, the script's commands for sound files and
// MIDI notes.  Each takes the trimmed argument text and returns success.
#pragma once

#include <cstdint>
#include <string_view>

bool cmdToca(std::string_view args);
bool cmdMci(std::string_view args);
bool cmdMensagem(std::string_view args);
bool cmdMidi(std::string_view args);

// The MIDI handler's state: whether MIDI INICIA has opened the output.
bool midiStarted();
// Closes the output the scripts opened (tests start each case afresh).
void resetMidi();
