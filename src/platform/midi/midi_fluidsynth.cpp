// The MIDI synthesizer over FluidSynth: one synthesizer with the General
// MIDI soundfont, rendered a few short blocks ahead into the audio
// facility's MIDI output by a thread of its own, shared by the MIDI output
// and the MIDI file players.  Owns the synthesizer, that thread, that
// output and the file players; must not touch the console or speech.
#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/library/library.h"
#include "platform/midi/midi.h"
#include "platform/midi/midi_internal.h"
#include "base/program.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlockFrames = kRate / 100;  // 10 ms
constexpr int kBlocksAhead = 4;
constexpr int kMaxFiles = 16;

struct Synth {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  int users = 0;
  std::thread renderer;
  std::atomic<bool> quitting{false};
  std::atomic<int> queued{0};
  // The renderer sleeps here while its blocks ahead are queued; a block
  // done or the end wakes it.  Changes to `queued` down and to `quitting`
  // are announced under `roomLock`, so none passes the renderer by between
  // its test and its sleep.
  std::mutex roomLock;
  std::condition_variable room;
  // Held while a block is rendered and queued, so the queue can be emptied,
  // and file players made and dropped, between two blocks.
  std::mutex rendering;
  int quietBlocks = 0;  // the latest blocks rendered that hold no sound (under rendering)
  bool outputOpen = false;  // the MIDI output holds the synthesizer
};

struct FilePlayer {
  bool used = false;
  std::string path;
  MidiTiming timing;
  fluid_player_t* player = nullptr;
  MediaMode mode = MediaMode::Stopped;
  int64_t positionMs = 0;  // while not playing
  int64_t endMs = 0;       // where this play stops
};

Synth& synth = *new Synth;  // never destroyed: a forked child has no renderer
FilePlayer files[kMaxFiles];
// Where each file's play stops, read by the synthesizer's thread.
std::atomic<int64_t> endTicks[kMaxFiles];
const pid_t ownerProcess = getpid();

void announceRoom() {
  { std::lock_guard<std::mutex> hold(synth.roomLock); }
  synth.room.notify_one();
}

void blockDone(int) {
  synth.queued.fetch_sub(1);
  announceRoom();
}

void stopRenderer() {
  synth.quitting = true;
  announceRoom();
  synth.renderer.join();
}

void waitForRoom() {
  std::unique_lock<std::mutex> hold(synth.roomLock);
  synth.room.wait(hold, [] { return synth.quitting || synth.queued.load() < kBlocksAhead; });
}

// The synthesizer dithers its silence by a step or two; a voice fading
// out in its release counts as sound until it is below that.
bool holdsSound(const std::vector<int16_t>& block) {
  for (int16_t sample : block)
    if (std::abs(sample) > 8) return true;
  return false;
}

void render() {
  std::vector<int16_t> block(kBlockFrames * 2);
  while (!synth.quitting) {
    if (synth.queued.load() >= kBlocksAhead) {
      waitForRoom();
      continue;
    }
    bool queuedBlock;
    {
      std::lock_guard<std::mutex> hold(synth.rendering);
      fluid_synth_write_s16(synth.synth, kBlockFrames, block.data(), 0, 2, block.data(), 1, 2);
      synth.quietBlocks = holdsSound(block) ? 0 : synth.quietBlocks + 1;
      synth.queued.fetch_add(1);
      queuedBlock = audioQueue(AudioStream::Midi, reinterpret_cast<uint8_t*>(block.data()), block.size() * 2, false) >= 0;
      if (!queuedBlock) synth.queued.fetch_sub(1);
    }
    if (!queuedBlock) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string soundfont() {
  std::string chosen = programEnv("OUVINO_SOUNDFONT");
  if (!chosen.empty()) return chosen;
  for (const char* path : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                           "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
    if (access(path, R_OK) == 0) return path;
  return "";
}

void quietLog() {
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
    fluid_set_log_function(level, nullptr, nullptr);
}

void destroySynth() {
  if (synth.synth) delete_fluid_synth(synth.synth);
  if (synth.settings) delete_fluid_settings(synth.settings);
  synth.synth = nullptr;
  synth.settings = nullptr;
}

bool createSynth() {
  quietLog();
  std::string font = soundfont();
  synth.settings = new_fluid_settings();
  fluid_settings_setnum(synth.settings, "synth.sample-rate", kRate);
  // A preset's samples are read when it is first chosen, not the whole
  // soundfont at the open: a file uses a few of its 128 instruments, and
  // reading and checking all the samples cost more CPU than 20 s of music.
  fluid_settings_setint(synth.settings, "synth.dynamic-sample-loading", 1);
  synth.synth = synth.settings ? new_fluid_synth(synth.settings) : nullptr;
  bool ready = synth.synth && !font.empty() && fluid_is_soundfont(font.c_str()) &&
               fluid_synth_sfload(synth.synth, font.c_str(), 1) != FLUID_FAILED &&
               audioOpen(AudioStream::Midi, {kRate, 2, 16}, blockDone);
  if (!ready) destroySynth();
  return ready;
}

bool acquire() {
  if (synth.users == 0) {
    if (!createSynth()) return false;
    synth.quitting = false;
    synth.queued = 0;
    synth.renderer = std::thread(render);
  }
  ++synth.users;
  return true;
}

void release() {
  if (--synth.users > 0) return;
  stopRenderer();
  audioClose(AudioStream::Midi);
  destroySynth();
}

struct StopAtExit {
  ~StopAtExit() {
    if (getpid() != ownerProcess || !synth.renderer.joinable()) return;
    stopRenderer();
  }
} stopAtExit;

// --- the MIDI output ------------------------------------------------------

bool openOutput() {
  if (synth.outputOpen || !acquire()) return false;
  synth.outputOpen = true;
  return true;
}

// Ending a note that does not sound is no fault.
bool noteOff(fluid_synth_t* s, int channel, int note) {
  fluid_synth_noteoff(s, channel, note);
  return true;
}

bool channelMessage(int kind, int channel, int data1, int data2) {
  fluid_synth_t* s = synth.synth;
  switch (kind) {
    case 0x80: return noteOff(s, channel, data1);
    case 0x90: return data2 == 0 ? noteOff(s, channel, data1) : fluid_synth_noteon(s, channel, data1, data2) == FLUID_OK;
    case 0xA0: return fluid_synth_key_pressure(s, channel, data1, data2) == FLUID_OK;
    case 0xB0: return fluid_synth_cc(s, channel, data1, data2) == FLUID_OK;
    case 0xC0: return fluid_synth_program_change(s, channel, data1) == FLUID_OK;
    case 0xD0: return fluid_synth_channel_pressure(s, channel, data1) == FLUID_OK;
    default: return fluid_synth_pitch_bend(s, channel, data1 | data2 << 7) == FLUID_OK;
  }
}

bool sendMessage(uint32_t message) {
  if (!synth.outputOpen) return false;
  int status = message & 0xFF, data1 = (message >> 8) & 0x7F, data2 = (message >> 16) & 0x7F;
  if (status == 0xFF) return fluid_synth_system_reset(synth.synth) == FLUID_OK;
  if (status < 0x80 || status >= 0xF0) return true;  // nothing the synthesizer plays
  return channelMessage(status & 0xF0, status & 0x0F, data1, data2);
}

void closeOutput() {
  if (!synth.outputOpen) return;
  synth.outputOpen = false;
  fluid_synth_all_notes_off(synth.synth, -1);
  release();
}

// --- MIDI files -------------------------------------------------------------

FilePlayer* findFile(int id) { return id >= 0 && id < kMaxFiles && files[id].used ? &files[id] : nullptr; }

int64_t lengthMs(const FilePlayer& f) { return midiTicksToMs(f.timing, f.timing.lastTick); }

// A player is made, set and dropped with the renderer held: the
// synthesizer keeps each player's timer in a list that its rendering walks
// without a lock, so one added or freed meanwhile was walked half made or
// after it was freed (a MIDI file's play or stop crashed the program now
// and then).
void dropHeldPlayer(FilePlayer& f) {
  if (!f.player) return;
  fluid_player_stop(f.player);
  delete_fluid_player(f.player);
  f.player = nullptr;
  fluid_synth_all_notes_off(synth.synth, -1);
}

void dropPlayer(FilePlayer& f) {
  std::lock_guard<std::mutex> hold(synth.rendering);
  dropHeldPlayer(f);
}

// Where a play stands, and whether it is over.
void update(FilePlayer& f) {
  if (f.mode != MediaMode::Playing || !f.player) return;
  int64_t at = midiTicksToMs(f.timing, fluid_player_get_current_tick(f.player));
  bool over = fluid_player_get_status(f.player) == FLUID_PLAYER_DONE || at >= f.endMs;
  f.positionMs = over ? f.endMs : at;
  if (!over) return;
  dropPlayer(f);
  f.mode = MediaMode::Stopped;
}

// On the synthesizer's thread, at every tick: a play with an end stops there.
int stopAtEnd(void* data, int tick) {
  auto* f = static_cast<FilePlayer*>(data);
  if (tick >= endTicks[f - files].load()) fluid_player_stop(f->player);
  return FLUID_OK;
}

// Every block queued ahead is silence and no other file plays (its timing
// would jump): dropping them cuts nothing heard.
bool synthQuiet(const FilePlayer& starting) {
  for (const FilePlayer& f : files)
    if (&f != &starting && f.used && f.mode == MediaMode::Playing) return false;
  return synth.quietBlocks >= synth.queued.load();
}

// The silence rendered ahead is dropped, so a file starts at its play and
// not after however many blocks the renderer had queued (0 to 40 ms, as it
// happened).  Dropped blocks get no block-done.
void dropRenderedAhead() {
  audioStop(AudioStream::Midi);
  synth.queued = 0;
  announceRoom();
}

// A new FluidSynth player for every play: one that has ended does not start
// again.  Started between two rendered blocks.
bool startPlayer(FilePlayer& f) {
  std::lock_guard<std::mutex> hold(synth.rendering);
  dropHeldPlayer(f);
  f.player = new_fluid_player(synth.synth);
  if (!f.player || fluid_player_add(f.player, f.path.c_str()) != FLUID_OK) return dropHeldPlayer(f), false;
  endTicks[&f - files] = midiMsToTicks(f.timing, f.endMs);
  if (f.endMs < lengthMs(f)) fluid_player_set_tick_callback(f.player, stopAtEnd, &f);
  if (f.positionMs > 0) fluid_player_seek(f.player, static_cast<int>(midiMsToTicks(f.timing, f.positionMs)));
  if (synthQuiet(f)) dropRenderedAhead();
  return fluid_player_play(f.player) == FLUID_OK;
}

int fileOpen(const std::string& hostFile) {
  int id = 0;
  while (id < kMaxFiles && files[id].used) ++id;
  MidiTiming timing;
  if (id == kMaxFiles || !fluid_is_midifile(hostFile.c_str()) || !readMidiTiming(hostFile, timing)) return -1;
  if (!acquire()) return -1;
  files[id] = FilePlayer();
  files[id].used = true;
  files[id].path = hostFile;
  files[id].timing = timing;
  files[id].endMs = lengthMs(files[id]);
  return id;
}

void fileClose(int id) {
  FilePlayer* f = findFile(id);
  if (!f) return;
  dropPlayer(*f);
  *f = FilePlayer();
  release();
}

bool filePlay(int id, int64_t fromMs, int64_t toMs) {
  FilePlayer* f = findFile(id);
  if (!f) return false;
  update(*f);
  int64_t length = lengthMs(*f);
  if (fromMs >= 0) f->positionMs = std::min(fromMs, length);
  else if (f->mode != MediaMode::Paused && f->positionMs >= length) f->positionMs = 0;
  f->endMs = toMs >= 0 ? std::min(toMs, length) : length;
  if (f->endMs < f->positionMs || !startPlayer(*f)) return false;
  f->mode = MediaMode::Playing;
  return true;
}

bool filePause(int id) {
  FilePlayer* f = findFile(id);
  if (!f) return false;
  update(*f);
  if (f->mode != MediaMode::Playing) return true;
  dropPlayer(*f);
  f->mode = MediaMode::Paused;
  return true;
}

bool fileResume(int id) {
  FilePlayer* f = findFile(id);
  if (!f) return false;
  if (f->mode != MediaMode::Paused) return true;
  if (!startPlayer(*f)) return false;
  f->mode = MediaMode::Playing;
  return true;
}

bool fileStop(int id) {
  FilePlayer* f = findFile(id);
  if (!f) return false;
  update(*f);
  dropPlayer(*f);
  f->mode = MediaMode::Stopped;
  return true;
}

bool fileSeek(int id, int64_t ms) {
  if (!fileStop(id)) return false;
  FilePlayer& f = files[id];
  f.positionMs = std::clamp<int64_t>(ms, 0, lengthMs(f));
  f.endMs = lengthMs(f);
  return true;
}

MediaMode fileMode(int id) {
  FilePlayer* f = findFile(id);
  if (!f) return MediaMode::Stopped;
  update(*f);
  return f->mode;
}

int64_t fileLengthMs(int id) {
  FilePlayer* f = findFile(id);
  return f ? lengthMs(*f) : 0;
}

int64_t filePositionMs(int id) {
  FilePlayer* f = findFile(id);
  if (!f) return 0;
  update(*f);
  return f->positionMs;
}

}  // namespace

OUVINO_BACKEND_ENTRY {
  static const MidiSynthOps ops = {{openOutput, sendMessage, closeOutput},
                                   fileOpen, fileClose, filePlay, filePause, fileResume, fileStop, fileSeek,
                                   fileMode, fileLengthMs, filePositionMs};
  return &ops;
}
