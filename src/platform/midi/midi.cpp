// The MIDI output's front: the output chosen at open (the synthesizer, or
// a test's) and whether it is open.  Owns that choice only; must not touch
// the console or speech.
#include "platform/midi/midi.h"

namespace {

const MidiOutputOps* output = nullptr;
const MidiOutputOps* testOutput = nullptr;

}  // namespace

void midiUseOutput(const MidiOutputOps* chosen) { testOutput = chosen; }

bool midiOutOpen() {
  midiOutClose();
  const MidiOutputOps* chosen = testOutput ? testOutput : &synthMidiOutput;
  if (!chosen->open()) return false;
  output = chosen;
  return true;
}

bool midiOutShortMsg(uint32_t message) { return output && output->send(message); }

void midiOutClose() {
  if (output) output->close();
  output = nullptr;
}
