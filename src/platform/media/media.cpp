// The media player: the open files, their decoders and positions, and the
// mixing thread that keeps a few short blocks queued on the audio
// facility's media output.  Owns the players, the mixer and that output;
// must not touch the console or speech.
//
// A player's position is what has been heard: the source frames of a block
// count once the audio facility tells that block has played.  Any change
// that must be heard at once (pause, stop, seek, close) drops the queued
// blocks and takes every player back to what was heard, so nothing is
// skipped and nothing heard twice.
//
// Lock order: the mixer's lock, then the audio facility's.  The block-done
// callback, which runs under the facility's lock, only counts and wakes.
// The mixer sleeps until something happens (a block played, a play asked
// for, the end), not by the clock: a wake-up is counted under a lock of
// its own, which the mixer also holds while it decides to sleep, so none
// is lost between its look and its sleep.
#include "platform/library/library.h"
#include "platform/media/media.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"

namespace {

using Lock = std::unique_lock<std::mutex>;

constexpr int kBlockMs = 20;
constexpr size_t kBlocksAhead = 4;  // 80 ms between a change and its sound
constexpr int kMaxPlayers = 64;
constexpr int64_t kReadFrames = 4096;

struct Player {
  bool used = false;
  const MediaDecoderOps* ops = nullptr;
  void* handle = nullptr;
  MediaInfo info;
  MediaMode mode = MediaMode::Stopped;
  int64_t length = 0;   // frames; the decoder's end when it comes sooner
  int64_t end = 0;      // where this play stops
  int64_t played = 0;   // heard
  int64_t mixed = 0;    // handed to queued blocks
  int64_t decoded = 0;  // read from the decoder
  std::vector<float> buffer;  // decoded, interleaved, from `next` on not mixed yet
  size_t next = 0;            // frame index in buffer
  double phase = 0;           // between buffer[next] and buffer[next + 1]
  bool drained = false;       // the decoder gives no more before `end`
};

struct Credit {
  int player;
  int64_t frames;
};

struct Mixer {
  std::mutex lock;
  std::vector<Player> players = std::vector<Player>(kMaxPlayers);
  AudioFormat format;
  bool open = false;
  std::deque<std::vector<Credit>> inFlight;  // one entry per queued block
  std::atomic<int> done{0};                  // blocks played, not yet credited
  std::mutex signal;                         // guards events; taken alone
  uint64_t events = 0;                       // wake-ups asked for
  std::condition_variable wake;
  std::thread thread;
  bool quitting = false;
  const MediaDecoderOps* testDecoder = nullptr;
};

// Never destroyed, as the audio facility's outputs: a forked child must not
// destroy a thread it does not have.
Mixer& mixer = *new Mixer;
const pid_t ownerProcess = getpid();

Player* find(int id) {
  if (id < 0 || id >= kMaxPlayers || !mixer.players[id].used) return nullptr;
  return &mixer.players[id];
}

// A damaged header may tell of any rate and length: the products are taken
// in 128 bits.
int64_t mulDiv(int64_t a, int64_t b, int64_t c) {
  return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}
int64_t toMs(const Player& p, int64_t frames) { return mulDiv(frames, 1000, p.info.rate); }
// The length in milliseconds, or anything past it, is the last frame:
// seeking to the end lands there, not on the last whole millisecond.
int64_t toFrames(const Player& p, int64_t ms) {
  if (ms >= toMs(p, p.length)) return p.length;
  return std::clamp<int64_t>(mulDiv(std::max<int64_t>(ms, 0), p.info.rate, 1000), 0, p.length);
}

size_t buffered(const Player& p) { return p.buffer.size() / p.info.channels - p.next; }

uint64_t eventsSeen() {
  std::lock_guard<std::mutex> hold(mixer.signal);
  return mixer.events;
}

void wakeMixer() {
  {
    std::lock_guard<std::mutex> hold(mixer.signal);
    ++mixer.events;
  }
  mixer.wake.notify_one();
}

// Sleeps, without the mixer's lock, until a wake-up after `seen`.  A play
// in progress is looked at again after a while whatever happens, so a
// block-done the output never sends cannot hold it for ever.
void sleepUntilWoken(Lock& hold, uint64_t seen, bool playing) {
  hold.unlock();
  {
    std::unique_lock<std::mutex> waiting(mixer.signal);
    auto woken = [&] { return mixer.events != seen; };
    if (playing) mixer.wake.wait_for(waiting, std::chrono::milliseconds(kBlockMs * kBlocksAhead), woken);
    else mixer.wake.wait(waiting, woken);
  }
  hold.lock();
}

void blockDone(int) {
  mixer.done.fetch_add(1);
  wakeMixer();
}

// Credits the blocks that have played, oldest first.
void credit() {
  for (int n = mixer.done.exchange(0); n > 0 && !mixer.inFlight.empty(); --n) {
    for (const Credit& c : mixer.inFlight.front()) mixer.players[c.player].played += c.frames;
    mixer.inFlight.pop_front();
  }
}

// The decoder goes back to what was heard.
void rewind(Player& p) {
  p.drained = !p.ops->seek(p.handle, p.played);
  p.decoded = p.mixed = p.played;
  p.buffer.clear();
  p.next = 0;
  p.phase = 0;
}

void flush() {
  audioStop(AudioStream::Media);
  credit();
  mixer.inFlight.clear();
  for (Player& p : mixer.players)
    if (p.used) rewind(p);
}

// Reads on when fewer than two frames wait; false when none is left.
bool fill(Player& p) {
  if (buffered(p) >= 2 || p.drained) return buffered(p) > 0;
  p.buffer.erase(p.buffer.begin(), p.buffer.begin() + static_cast<long>(p.next * p.info.channels));
  p.next = 0;
  int64_t want = std::min(kReadFrames, p.end - p.decoded);
  size_t at = p.buffer.size();
  p.buffer.resize(at + static_cast<size_t>(std::max<int64_t>(want, 0) * p.info.channels));
  int64_t got = want > 0 ? p.ops->read(p.handle, p.buffer.data() + at, want) : 0;
  p.buffer.resize(at + static_cast<size_t>(got * p.info.channels));
  p.decoded += got;
  if (got < want) p.length = p.end = p.decoded;  // the file ends sooner than it said
  if (p.decoded >= p.end) p.drained = true;
  return buffered(p) > 0;
}

// One source frame's channels, at a fraction between two frames, added to
// one output frame.
void addFrame(const Player& p, float* out, int outChannels) {
  int channels = p.info.channels;
  const float* a = &p.buffer[p.next * channels];
  const float* b = buffered(p) > 1 ? a + channels : a;
  float t = static_cast<float>(p.phase);
  auto sample = [&](int c) { return a[c] + (b[c] - a[c]) * t; };
  if (outChannels == 1) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += sample(c);
    out[0] += sum / channels;
    return;
  }
  out[0] += sample(0);
  out[1] += sample(channels > 1 ? 1 : 0);
}

// Mixes up to `frames` output frames of one player; answers the source
// frames it used.
int64_t mixPlayer(Player& p, std::vector<float>& mix, int frames) {
  double step = static_cast<double>(p.info.rate) / mixer.format.rate;
  int64_t used = 0;
  for (int k = 0; k < frames && fill(p); ++k) {
    addFrame(p, &mix[static_cast<size_t>(k) * mixer.format.channels], mixer.format.channels);
    for (p.phase += step; p.phase >= 1 && buffered(p) > 0; p.phase -= 1) ++p.next, ++used;
    if (p.phase >= 1) p.phase = 0;
  }
  p.mixed += used;
  return used;
}

// Halves away from zero, as lround, without its call: a float's value plus
// a half is exact in a double.
int16_t toSample(float value) {
  double scaled = static_cast<double>(std::clamp(value, -1.0f, 1.0f) * 32767);
  return static_cast<int16_t>(scaled >= 0 ? scaled + 0.5 : scaled - 0.5);
}

std::vector<uint8_t> toBytes(const std::vector<float>& mix) {
  std::vector<uint8_t> bytes(mix.size() * 2);
  for (size_t i = 0; i < mix.size(); ++i) {
    int16_t s = toSample(mix[i]);
    bytes[2 * i] = static_cast<uint8_t>(s & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
  }
  return bytes;
}

void stopAll() {
  for (Player& p : mixer.players)
    if (p.used && p.mode == MediaMode::Playing) p.mode = MediaMode::Stopped;
}

// False when nothing was left to queue (the plays wait for their last
// blocks to be heard).
bool mixBlock() {
  int frames = std::max(1, mixer.format.rate * kBlockMs / 1000);
  std::vector<float> mix(static_cast<size_t>(frames) * mixer.format.channels, 0.0f);
  std::vector<Credit> credits;
  for (int i = 0; i < kMaxPlayers; ++i) {
    Player& p = mixer.players[i];
    if (!p.used || p.mode != MediaMode::Playing) continue;
    int64_t used = mixPlayer(p, mix, frames);
    if (used > 0) credits.push_back({i, used});
  }
  if (credits.empty()) return false;
  std::vector<uint8_t> bytes = toBytes(mix);
  if (audioQueue(AudioStream::Media, bytes.data(), bytes.size(), false) < 0) return stopAll(), false;
  mixer.inFlight.push_back(std::move(credits));
  return true;
}

// A play is over once its last frame has been heard.
void endFinished() {
  for (Player& p : mixer.players)
    if (p.used && p.mode == MediaMode::Playing && p.drained && buffered(p) == 0 && p.played >= p.mixed)
      p.mode = MediaMode::Stopped;
}

bool anyPlaying() {
  for (const Player& p : mixer.players)
    if (p.used && p.mode == MediaMode::Playing) return true;
  return false;
}

void runMixer() {
  Lock hold(mixer.lock);
  while (!mixer.quitting) {
    uint64_t seen = eventsSeen();
    credit();
    endFinished();
    if (anyPlaying() && mixer.inFlight.size() < kBlocksAhead && mixBlock()) continue;
    sleepUntilWoken(hold, seen, anyPlaying());
  }
}

AudioFormat formatFor(const Player& p) {
  AudioFormat f{p.info.rate, std::min(p.info.channels, 2), 16};
  if (!audioFormatSupported(f)) f.rate = 48000;
  return f;
}

// The output follows the first file that plays while the others are quiet.
bool prepareOutput(const Player& p) {
  AudioFormat wanted = formatFor(p);
  bool same = mixer.open && wanted.rate == mixer.format.rate && wanted.channels == mixer.format.channels;
  if (same || (mixer.open && anyPlaying())) return true;
  flush();
  mixer.open = audioOpen(AudioStream::Media, wanted, blockDone);
  if (mixer.open) mixer.format = wanted;
  return mixer.open;
}

void startMixer() {
  if (!mixer.thread.joinable()) mixer.thread = std::thread(runMixer);
  wakeMixer();
}

// The program's end stops the mixer before the audio facility goes.
struct StopAtExit {
  ~StopAtExit() {
    if (getpid() != ownerProcess || !mixer.thread.joinable()) return;
    {
      Lock hold(mixer.lock);
      mixer.quitting = true;
    }
    wakeMixer();
    mixer.thread.join();
  }
} stopAtExit;

int freeSlot() {
  for (int i = 0; i < kMaxPlayers; ++i)
    if (!mixer.players[i].used) return i;
  return -1;
}

}  // namespace

const MediaDecoderOps* sndfileDecoder() { return static_cast<const MediaDecoderOps*>(libraryBackend("media")); }

void mediaUseDecoder(const MediaDecoderOps* decoder) { mixer.testDecoder = decoder; }

int mediaOpen(const std::string& hostFile) {
  Lock hold(mixer.lock);
  int id = freeSlot();
  if (id < 0) return -1;
  Player p;
  p.ops = mixer.testDecoder ? mixer.testDecoder : sndfileDecoder();
  p.handle = p.ops ? p.ops->open(hostFile, p.info) : nullptr;
  if (!p.handle) return -1;
  p.used = true;
  p.length = p.end = p.info.frames;
  mixer.players[id] = std::move(p);
  return id;
}

void mediaClose(int id) {
  Lock hold(mixer.lock);
  Player* p = find(id);
  if (!p) return;
  if (p->mode == MediaMode::Playing) flush();
  p->ops->close(p->handle);
  *p = Player();
}

bool mediaIsOpen(int id) {
  Lock hold(mixer.lock);
  return find(id) != nullptr;
}

bool mediaPlay(int id, int64_t fromMs, int64_t toMs) {
  Lock hold(mixer.lock);
  Player* p = find(id);
  if (!p) return false;
  if (p->mode == MediaMode::Playing) flush();
  if (fromMs >= 0) p->played = toFrames(*p, fromMs);
  else if (p->played >= p->length) p->played = 0;
  int64_t end = toMs >= 0 ? toFrames(*p, toMs) : p->length;
  if (end < p->played || !prepareOutput(*p)) return false;
  p->end = end;
  rewind(*p);
  p->mode = MediaMode::Playing;
  startMixer();
  return true;
}

bool mediaPause(int id) {
  Lock hold(mixer.lock);
  Player* p = find(id);
  if (!p) return false;
  if (p->mode != MediaMode::Playing) return true;
  flush();
  p->mode = MediaMode::Paused;
  return true;
}

bool mediaResume(int id) {
  Lock hold(mixer.lock);
  Player* p = find(id);
  if (!p) return false;
  if (p->mode != MediaMode::Paused) return true;
  if (!prepareOutput(*p)) return false;
  p->mode = MediaMode::Playing;
  startMixer();
  return true;
}

bool mediaStop(int id) {
  Lock hold(mixer.lock);
  Player* p = find(id);
  if (!p) return false;
  if (p->mode == MediaMode::Playing) flush();
  p->mode = MediaMode::Stopped;
  return true;
}

bool mediaSeek(int id, int64_t ms) {
  Lock hold(mixer.lock);
  Player* p = find(id);
  if (!p) return false;
  if (p->mode == MediaMode::Playing) flush();
  p->mode = MediaMode::Stopped;
  p->played = toFrames(*p, ms);
  p->end = p->length;
  rewind(*p);
  return true;
}

MediaMode mediaMode(int id) {
  Lock hold(mixer.lock);
  Player* p = find(id);
  return p ? p->mode : MediaMode::Stopped;
}

int64_t mediaLengthMs(int id) {
  Lock hold(mixer.lock);
  Player* p = find(id);
  return p ? toMs(*p, p->length) : 0;
}

int64_t mediaPositionMs(int id) {
  Lock hold(mixer.lock);
  Player* p = find(id);
  return p ? toMs(*p, std::min(p->played, p->length)) : 0;
}

void mediaReset() {
  Lock hold(mixer.lock);
  flush();
  for (Player& p : mixer.players)
    if (p.used) p.ops->close(p.handle), p = Player();
  audioClose(AudioStream::Media);
  mixer.open = false;
}
