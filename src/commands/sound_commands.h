// TOCA, MCI, MENSAGEM and MIDI, the script's commands for sound files and
// MIDI notes (their handlers are declared in
// interpreter/command_handlers.h): the MIDI output's state.
#pragma once

#include <cstdint>

// The MIDI handler's state: whether MIDI INICIA has opened the output.
bool midiStarted();
// Closes the output the scripts opened (tests start each case afresh).
void resetMidi();
