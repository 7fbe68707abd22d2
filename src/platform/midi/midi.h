// MIDI: the "MIDI mapper" output that scripts send short messages to, and
// the player of MIDI files (the media control strings' sequencer).  Both
// sound through one FluidSynth synthesizer that renders into the audio
// facility's MIDI output; it is made at the first use and goes with the
// last.  The synthesizer is a module of its own (libouvino_midi.so), loaded
// at the first use.  Its General MIDI soundfont: OUVINO_SOUNDFONT when set
// (tests), else Debian's default-GM.sf2 (TimGM6mb), else FluidR3_GM.sf2.
// Without the module or a soundfont nothing opens.  Everything here belongs to the main thread; the
// rendering runs on a thread of the synthesizer's own.  Must not touch the
// console or speech.
#pragma once

#include <cstdint>
#include <string>

#include "platform/media/media.h"  // MediaMode

// A MIDI output is a table of these operations.
struct MidiOutputOps {
  bool (*open)();
  bool (*send)(uint32_t message);  // status | data1 << 8 | data2 << 16
  void (*close)();
};
// What the synthesizer's module gives through its entry: its MIDI output
// and its file players, as the functions below of the same names.
struct MidiSynthOps {
  MidiOutputOps output;
  int (*fileOpen)(const std::string& hostFile);
  void (*fileClose)(int player);
  bool (*filePlay)(int player, int64_t fromMs, int64_t toMs);
  bool (*filePause)(int player);
  bool (*fileResume)(int player);
  bool (*fileStop)(int player);
  bool (*fileSeek)(int player, int64_t ms);
  MediaMode (*fileMode)(int player);
  int64_t (*fileLengthMs)(int player);
  int64_t (*filePositionMs)(int player);
};
// Tests: the output every open takes from now on (null: the synthesizer).
void midiUseOutput(const MidiOutputOps* output);

bool midiOutOpen();
// False when the output is not open or refused the message.  Messages with
// no meaning for the synthesizer (a lone data byte) are taken and ignored;
// 0xFF resets it.
bool midiOutShortMsg(uint32_t message);
void midiOutClose();

// MIDI files, by host path; as the media player's operations.  -1 from
// the open when the synthesizer's module is missing.
int midiFileOpen(const std::string& hostFile);
void midiFileClose(int player);
bool midiFilePlay(int player, int64_t fromMs, int64_t toMs);
bool midiFilePause(int player);
bool midiFileResume(int player);
bool midiFileStop(int player);
bool midiFileSeek(int player, int64_t ms);
MediaMode midiFileMode(int player);
int64_t midiFileLengthMs(int player);
int64_t midiFilePositionMs(int player);
