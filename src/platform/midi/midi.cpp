// The MIDI output's front: the output chosen at open (the synthesizer, or
// a test's) and whether it is open, and the file players' calls passed to
// the synthesizer's module, loaded at the first use.  Owns that choice
// only; must not touch the console or speech.
#include "platform/midi/midi.h"

#include "platform/library/library.h"

namespace {

const MidiOutputOps* output = nullptr;
const MidiOutputOps* testOutput = nullptr;

const MidiSynthOps* synth() { return static_cast<const MidiSynthOps*>(libraryBackend("midi")); }

}  // namespace

void midiUseOutput(const MidiOutputOps* chosen) { testOutput = chosen; }

bool midiOutOpen() {
  midiOutClose();
  const MidiOutputOps* chosen = testOutput;
  if (!chosen && synth()) chosen = &synth()->output;
  if (!chosen || !chosen->open()) return false;
  output = chosen;
  return true;
}

bool midiOutShortMsg(uint32_t message) { return output && output->send(message); }

void midiOutClose() {
  if (output) output->close();
  output = nullptr;
}

// A player exists only when the module opened it, so the calls after the
// open find the module loaded.
int midiFileOpen(const std::string& hostFile) { return synth() ? synth()->fileOpen(hostFile) : -1; }
void midiFileClose(int player) { if (synth()) synth()->fileClose(player); }
bool midiFilePlay(int player, int64_t fromMs, int64_t toMs) { return synth() && synth()->filePlay(player, fromMs, toMs); }
bool midiFilePause(int player) { return synth() && synth()->filePause(player); }
bool midiFileResume(int player) { return synth() && synth()->fileResume(player); }
bool midiFileStop(int player) { return synth() && synth()->fileStop(player); }
bool midiFileSeek(int player, int64_t ms) { return synth() && synth()->fileSeek(player, ms); }
MediaMode midiFileMode(int player) { return synth() ? synth()->fileMode(player) : MediaMode::Stopped; }
int64_t midiFileLengthMs(int player) { return synth() ? synth()->fileLengthMs(player) : 0; }
int64_t midiFilePositionMs(int player) { return synth() ? synth()->filePositionMs(player) : 0; }
