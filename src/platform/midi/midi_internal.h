// What the MIDI facility's parts share: the timing of a standard MIDI file
// (its ticks against milliseconds, read from its header and tempo events),
// so the file player can tell lengths and positions and seek by time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MidiTiming {
  int ticksPerQuarter = 0;      // 0 for SMPTE time: ticksPerSecond then
  double ticksPerSecond = 0;
  std::vector<std::pair<int64_t, int>> tempos;  // tick, microseconds per quarter
  int64_t lastTick = 0;         // the end of the longest track
};

// False when the file is no standard MIDI file or its chunks run past its end.
bool readMidiTiming(const std::string& hostFile, MidiTiming& timing);
int64_t midiTicksToMs(const MidiTiming& timing, int64_t tick);
int64_t midiMsToTicks(const MidiTiming& timing, int64_t ms);
