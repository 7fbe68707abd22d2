// The timing of a standard MIDI file: the header's division and every
// track's tempo events, walked without trusting any length in the file.
// Owns nothing; the file is read whole (MIDI files are small) and let go.
#include <algorithm>
#include <fstream>

#include "platform/midi/midi_internal.h"

namespace {

// Anything past this many bytes is never read, so a track chunk that reaches beyond the cut makes
// readChunks fail.
constexpr size_t kMaxFileBytes = size_t{16} << 20;
constexpr int kDefaultTempo = 500000;  // 120 beats a minute until told

// A cursor over bytes [at, end): a read past end yields 0 and clears ok instead of leaving the
// range, so callers can do a run of reads and test ok once.
struct Reader {
  const std::vector<uint8_t>& bytes;
  size_t at;
  size_t end;
  bool ok = true;
  uint8_t byte() { return at < end ? bytes[at++] : (ok = false, 0); }
  // Big-endian: the bytes 00 00 00 06 give 6.
  uint32_t number(int count) {
    uint32_t value = 0;
    while (count-- > 0) value = value << 8 | byte();
    return value;
  }
  // A variable-length number holds 7 bits a byte and a set high bit means more follow, so 81 00
  // gives 128; reading stops after four bytes even if the fourth still has its high bit set.
  uint32_t variable() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = byte();
      value = value << 7 | (b & 0x7F);
      if (!(b & 0x80)) return value;
    }
    return value;
  }
  // The cursor is clamped at end, so a length larger than what remains leaves it at end and marks
  // the read failed.
  void skip(uint32_t count) {
    if (count > end - at) ok = false;
    at = std::min<size_t>(end, at + count);
  }
};

// A meta event: a tempo is kept, the rest skipped.
void readMeta(Reader& r, int64_t tick, MidiTiming& timing) {
  uint8_t type = r.byte();
  uint32_t length = r.variable();
  // A tempo is kept only when its length is exactly 3; any other meta event, or a tempo of another
  // length, is skipped by its stated length.
  if (type == 0x51 && length == 3) timing.tempos.push_back({tick, static_cast<int>(r.number(3))});
  else r.skip(length);
}

// Program change and channel pressure carry one data byte; other channel messages carry two.
int dataBytes(uint8_t status) {
  uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// The reader comes by value with the chunk's bounds, so one track cannot read into the next. Under
// running status a byte without its high bit reuses the last status, and because that byte was the
// first data byte, one fewer byte is skipped.
void readTrack(Reader r, MidiTiming& timing) {
  int64_t tick = 0;
  uint8_t running = 0;
  while (r.ok && r.at < r.end) {
    tick += r.variable();
    uint8_t status = r.byte();
    if (status == 0xFF) readMeta(r, tick, timing);
    else if (status == 0xF0 || status == 0xF7) r.skip(r.variable());
    else if (status & 0x80) running = status, r.skip(dataBytes(status));
    else if (running) r.skip(dataBytes(running) - 1);
    else r.ok = false;
  }
  // The file's last tick is the largest over all tracks, including a track whose reading stopped
  // early.
  timing.lastTick = std::max(timing.lastTick, tick);
}

bool readDivision(uint16_t division, MidiTiming& timing) {
  // With the high bit clear the division is ticks per quarter, and 0 fails.
  if (!(division & 0x8000)) return (timing.ticksPerQuarter = division) > 0;
  // The high byte is a negative frame rate in two's complement: 0xE728 gives 256 - 231 = 25
  // frames, times 40 ticks a frame, 1000 ticks a second.
  int framesPerSecond = 256 - (division >> 8);
  timing.ticksPerSecond = static_cast<double>(framesPerSecond) * (division & 0xFF);
  return timing.ticksPerSecond > 0;
}

bool readChunks(const std::vector<uint8_t>& bytes, MidiTiming& timing) {
  Reader r{bytes, 0, bytes.size()};
  // The header chunk must come first with length 6; its format and track count are skipped unread.
  if (r.number(4) != 0x4D546864 || r.number(4) != 6) return false;  // "MThd"
  r.skip(4);
  if (!r.ok || !readDivision(static_cast<uint16_t>(r.number(2)), timing)) return false;
  // Each chunk needs its 8-byte header; chunks other than tracks are skipped, and fewer than 8
  // trailing bytes are ignored.
  while (r.ok && r.at + 8 <= r.end) {
    uint32_t id = r.number(4), length = r.number(4);
    if (length > r.end - r.at) return false;
    if (id == 0x4D54726B) readTrack(Reader{bytes, r.at, r.at + length}, timing);  // "MTrk"
    r.skip(length);
  }
  // Tempos from all tracks end up in one list ordered by tick, and by tempo at equal ticks, as
  // midiTicksToMs walks them.
  std::stable_sort(timing.tempos.begin(), timing.tempos.end());
  return r.ok;
}

// Milliseconds of a stretch of ticks at one tempo.
double spanMs(const MidiTiming& t, int64_t ticks, int tempo) {
  // In SMPTE time the tempo has no effect.
  if (t.ticksPerQuarter == 0) return ticks * 1000.0 / t.ticksPerSecond;
  // With 480 ticks a quarter, 480 ticks at 500000 µs give 480 * 500000 / 480 / 1000 = 500 ms.
  return static_cast<double>(ticks) * tempo / t.ticksPerQuarter / 1000.0;
}

}  // namespace

bool readMidiTiming(const std::string& hostFile, MidiTiming& timing) {
  std::ifstream in(hostFile, std::ios::binary | std::ios::ate);
  if (!in) return false;
  // Opened at its end, tellg gives the size; a failure there becomes 0 and the size is capped.
  std::vector<uint8_t> bytes(std::min<size_t>(kMaxFileBytes, static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0))));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The buffer shrinks to what was actually read.
  bytes.resize(static_cast<size_t>(in.gcount()));
  // Cleared first so nothing from an earlier file is left in it.
  timing = MidiTiming();
  return readChunks(bytes, timing);
}

// Every tempo change before the tick adds its stretch at the tempo then in force; a change at or
// after the tick does not count. With 96 ticks a quarter and a change at tick 96 to 250000, tick
// 192 gives 500 + 250 = 750 ms.
int64_t midiTicksToMs(const MidiTiming& t, int64_t tick) {
  double ms = 0;
  int64_t at = 0;
  int tempo = kDefaultTempo;
  for (const auto& [changeTick, changeTempo] : t.tempos) {
    if (changeTick >= tick) break;
    ms += spanMs(t, changeTick - at, tempo);
    at = changeTick, tempo = changeTempo;
  }
  // Truncated toward zero.
  return static_cast<int64_t>(ms + spanMs(t, tick - at, tempo));
}

// Binary search over 0 to lastTick for the first tick at or past ms; a time past the end gives
// lastTick. Each step walks the tempo list again.
int64_t midiMsToTicks(const MidiTiming& t, int64_t ms) {
  int64_t low = 0, high = t.lastTick;
  while (low < high) {  // the time grows with the ticks
    int64_t middle = low + (high - low) / 2;
    if (midiTicksToMs(t, middle) < ms) low = middle + 1;
    else high = middle;
  }
  return low;
}
