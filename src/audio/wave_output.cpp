// Wave output: the ring of 16 blocks of 8192 bytes queued on the audio
// facility's wave output, the device's format, the configured device and
// the flags; RIFF/WAVE images and files walked chunk by chunk; the fast
// play and the pitch-period compression.  Owns the ring, the counts and the
// flags; the audio thread only posts block-done notices, which the console
// hands back inside its pumps, so every count changes on the main thread.
// Must not speak or touch the grid.
#include "audio/wave_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/audio/audio.h"
#include "base/build_options.h"
#include "base/clock.h"
#include "base/paths.h"
#include "base/config.h"

namespace {

// The ring: 16 blocks of 8192 bytes, or the earlier build's 4 of 65534.
constexpr int kSlots = 16, kEarlierSlots = 4;
constexpr size_t kBlockBytes = 8192, kEarlierBlockBytes = 65534;
int slotCount() { return buildOptions().waveLargeBlocks ? kEarlierSlots : kSlots; }
size_t blockBytes() { return buildOptions().waveLargeBlocks ? kEarlierBlockBytes : kBlockBytes; }
constexpr size_t kShortestBlock = 256;
constexpr int kBadFormat = 32;  // the multimedia codes an open answers
constexpr int kNoDriver = 6;

struct Slot {
  uint8_t data[kEarlierBlockBytes];
  int block = -1;  // the audio facility's id while queued
  bool queued = false;
};

struct WaveState {
  bool started = false;
  bool open = false;
  AudioFormat format{0, 0, 0};
  int deviceId = -1;
  Slot slots[kSlots];  // slot k (1..16) is slots[k - 1]
  int lastSlot = 0;
  int queued = 0;
  uint8_t readBuffer[kEarlierBlockBytes];
  bool stopOnKey = true, noWait = false, fastPlay = false, compressPlay = false;
};

WaveState wave;

// ---- the hooks --------------------------------------------------------------

void (*directRoute)(int) = nullptr;
bool noKey() { return false; }
void noPump() {}
void shortSleep() { clockSleepMs(10); }
void routeDirectly(void (*handler)(int)) { directRoute = handler; }
void handleDirectly(int block) {
  if (directRoute) directRoute(block);
}

constinit WaveHooks hooks{noKey, noPump, noPump, shortSleep, clockSleepMs, routeDirectly, handleDirectly};

bool keyPressed() { return hooks.keyPressed(); }
void pumpConsoleMessages() { hooks.pumpConsole(); }
void pumpAllMessages() { hooks.pumpAll(); }
void waitMessage() { hooks.waitMessage(); }
void delayMs(unsigned milliseconds) { hooks.delayMs(milliseconds); }

uint32_t le16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

void put16(uint8_t* p, uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
}

void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

bool tagIs(const uint8_t* p, const char* tag) {
  for (int i = 0; i < 4; ++i)
    if (toupper(p[i]) != toupper(static_cast<unsigned char>(tag[i]))) return false;
  return true;
}

bool keyStops() { return wave.stopOnKey && keyPressed(); }

// ---- the device -----------------------------------------------------------

std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// The device named in the configuration, looked up once, at the first need.
void start() {
  if (wave.started) return;
  wave.started = true;
  std::string name = readConfigValue("TRADUTOR", "SAIDADEAUDIO").substr(0, 80);
  if (name.empty() || !buildOptions().waveDeviceSetting) return;
  wave.deviceId = waveFindDevice(name, waveListDevices());
  audioSelectDevice(wave.deviceId);
}

void freeAllSlots() {
  for (Slot& s : wave.slots) s.queued = false;
  wave.queued = 0;
}

// The audio thread's notice, turned into a call on the main thread.
void postBlockDone(int block) { hooks.postBlockDone(block); }

void blockDone(int block) {
  for (int k = 1; k <= slotCount(); ++k)
    if (wave.slots[k - 1].queued && wave.slots[k - 1].block == block) return waveBlockDone(k);
}

int openDevice() {
  if (wave.open) return 0;
  start();
  if (!audioFormatSupported(wave.format)) return kBadFormat;
  hooks.routeBlockDone(blockDone);
  if (!audioOpen(AudioStream::Wave, wave.format, postBlockDone)) return kNoDriver;
  wave.open = true;
  return 0;
}


// A new format waits for what still plays in the old one.
int setFormat(int rate, int bits, int channels) {
  const AudioFormat& f = wave.format;
  if (f.rate != rate || f.bits != bits || f.channels != channels) {
    while (waveIsPlaying()) waitMessage();
    if (wave.open) waveClose();
  }
  wave.format = {rate, channels, bits};
  return openDevice();
}

// ---- queueing -------------------------------------------------------------

bool waitForFreeSlot() {
  for (int tries = 0; tries < 40 && wave.queued == slotCount(); ++tries) {
    pumpConsoleMessages();
    delayMs(50);
  }
  return wave.queued < slotCount();
}

// Short 8-bit mono sound is padded with silence to 256 bytes, and its last
// byte made silent, so that no block ends in a click; other short formats
// are padded with their own silence.
size_t fillSlot(Slot& s, const uint8_t* data, size_t n) {
  bool mono8 = wave.format.bits == 8 && wave.format.channels == 1;
  size_t length = std::max(n, kShortestBlock);
  memset(s.data + n, wave.format.bits == 8 ? 128 : 0, length - n);
  memcpy(s.data, data, n);
  if (mono8 && n != blockBytes() && n > 0) s.data[n - 1] = 128;
  return length;
}

bool queueBlock(const uint8_t* data, size_t n) {
  if (!waitForFreeSlot()) return false;
  int k = wave.lastSlot % slotCount() + 1;
  Slot& s = wave.slots[k - 1];
  size_t length = fillSlot(s, data, n);
  s.block = audioQueue(AudioStream::Wave, s.data, length, false);
  if (s.block < 0) return false;
  wave.lastSlot = k;
  s.queued = true;
  ++wave.queued;
  return true;
}

// ---- RIFF/WAVE ----------------------------------------------------------------

struct WaveFormat {
  int rate, channels, bits;
};

// The "fmt " body: channels at 2, samples per second at 4, bits at 14.
bool readFormat(const uint8_t* body, size_t length, WaveFormat& f) {
  if (length < 16) return false;
  f.channels = static_cast<int>(le16(body + 2));
  f.rate = static_cast<int>(std::min<uint32_t>(le32(body + 4), 0x7FFFFFFF));
  f.bits = static_cast<int>(le16(body + 14));
  return true;
}

// The data chunk of an image: "RIFF" at 0, "fmt " at 12, then the chunks
// after the format's body up to "data".  A chunk that claims more than the
// image holds ends the walk; a data chunk is cut to what the image holds.
bool findChunks(const uint8_t* image, size_t size, WaveFormat& f, size_t& dataAt, size_t& dataBytes) {
  if (size < 20 || !tagIs(image, "RIFF") || !tagIs(image + 12, "fmt ")) return false;
  uint32_t formatBytes = le32(image + 16);
  if (formatBytes > size - 20 || !readFormat(image + 20, formatBytes, f)) return false;
  for (size_t at = 20 + size_t(formatBytes); size - at >= 8;) {
    size_t length = le32(image + at + 4), body = at + 8;
    if (tagIs(image + at, "data")) {
      dataAt = body;
      dataBytes = std::min(length, size - body);
      return true;
    }
    if (length > size - body) return false;
    at = body + length;
  }
  return false;
}

size_t readBytes(FILE* file, uint8_t* into, size_t n) { return fread(into, 1, n, file); }

bool skipBytes(FILE* file, uint32_t n) {
  long at = ftell(file);
  if (fseek(file, 0, SEEK_END) != 0) return false;
  long end = ftell(file);
  return at >= 0 && end - at >= long(n) && fseek(file, at + long(n), SEEK_SET) == 0;
}

// A data chunk in blocks (8192 bytes); when up to 255 bytes more than a
// block remain, 256 fewer are taken so that the last block holds at least 257.
int playDataChunk(FILE* file, uint32_t remaining, const WaveFormat& f) {
  size_t block = blockBytes();
  while (remaining > 0) {
    size_t want = remaining > block && remaining < block + 256 ? block - 256 : std::min<size_t>(remaining, block);
    size_t got = readBytes(file, wave.readBuffer, want);
    if (got == 0) break;
    if (int error = wavePlayData(wave.readBuffer, got, f.rate, f.channels, f.bits)) return error;
    remaining -= static_cast<uint32_t>(got);
    if (keyStops()) break;
  }
  return 0;
}

// The first data chunk of an open file; -1 when the file has none playable.
int playOpenFile(FILE* file) {
  uint8_t header[12], chunk[8];
  WaveFormat f;
  if (readBytes(file, header, 12) < 12 || !tagIs(header, "RIFF")) return -1;
  if (readBytes(file, chunk, 8) < 8 || !tagIs(chunk, "fmt ")) return -1;
  uint32_t formatBytes = le32(chunk + 4);
  if (formatBytes > blockBytes() || readBytes(file, wave.readBuffer, formatBytes) != formatBytes ||
      !readFormat(wave.readBuffer, formatBytes, f))
    return -1;
  while (readBytes(file, chunk, 8) == 8) {
    if (tagIs(chunk, "data")) return playDataChunk(file, le32(chunk + 4), f);
    if (!skipBytes(file, le32(chunk + 4))) break;
  }
  return -1;
}

// The fast version of a recording: "rapido\" in the recording's folder.
std::string fastVersion(const std::string& fileName) {
  size_t slash = fileName.find_last_of("\\/");
  size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  return fileName.substr(0, nameAt) + "rapido\\" + fileName.substr(nameAt);
}

size_t firstMaximum(const uint8_t* data, size_t from, size_t to, size_t n) {
  to = std::min(to, n - 1);
  size_t best = std::min(from, to);
  for (size_t i = best; i <= to; ++i)
    if (data[i] > data[best]) best = i;
  return best;
}

}  // namespace

void waveSetHooks(const WaveHooks& installed) { hooks = installed; }

// ---- playing --------------------------------------------------------------------

int wavePlayData(uint8_t* data, size_t length, int rate, int channels, int bitsPerSample) {
  int playRate = wave.fastPlay ? static_cast<int>(rate * 1.5) : rate;
  bool compress = wave.compressPlay && channels == 1;
  int outBits = compress && bitsPerSample == 16 ? 8 : bitsPerSample;
  if (int error = setFormat(playRate, outBits, channels)) return error;
  while (length > 0) {
    while (wave.queued == slotCount()) {
      if (keyStops()) return waveStop(), 0;
      delayMs(10);
    }
    if (keyStops()) return waveStop(), 0;
    size_t n = std::min(length, blockBytes());
    // The periods are those of the data's own rate, whatever speed it plays at.
    size_t m = compress ? waveCompress(data, n, rate, bitsPerSample) : n;
    queueBlock(data, m);
    length -= n;
    data += n;
  }
  return 0;
}

void wavePlayMemory(uint8_t* image, size_t size) {
  WaveFormat f;
  size_t at, bytes;
  if (image && findChunks(image, size, f, at, bytes)) wavePlayData(image + at, bytes, f.rate, f.channels, f.bits);
}

int wavePlayFile(const std::string& fileName) {
  if (keyStops()) return waveStop(), 0;
  if (wave.compressPlay && buildOptions().waveFastFiles) {
    std::string fast = fastVersion(fileName);
    if (fileExists(fast)) {
      wave.compressPlay = false;
      int result = wavePlayFile(fast);
      wave.compressPlay = true;
      return result;
    }
  }
  FILE* file = fopen(hostPath(fileName).c_str(), "rb");
  if (!file) return -1;
  int result = playOpenFile(file);
  fclose(file);
  if (!wave.noWait)
    while (waveIsPlaying()) waitMessage();
  return result;
}

bool waveIsPlaying() {
  if (keyStops()) waveStop();
  else pumpAllMessages();
  return wave.queued > 0;
}

// The facility drops its queue and the device's buffer at once; no notice
// comes for what was dropped, so the slots are given back here.  The
// earlier build closes the device too (the next play opens it again).
void waveStop() {
  if (wave.open && wave.queued > 0) {
    audioStop(AudioStream::Wave);
    freeAllSlots();
  }
  if (wave.open && buildOptions().waveStopCloses) waveClose();
  pumpConsoleMessages();
}

void waveClose() {
  audioClose(AudioStream::Wave);
  freeAllSlots();
  wave.open = false;
}

void waveBlockDone(int slot) {
  if (slot < 1 || slot > slotCount() || !wave.slots[slot - 1].queued) return;
  wave.slots[slot - 1].queued = false;
  if (wave.queued > 0) --wave.queued;
}

std::vector<std::string> waveListDevices() {
  std::vector<std::string> names = audioDeviceNames();
  for (std::string& name : names) {
    size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
  }
  return names;
}

int waveFindDevice(const std::string& name, const std::vector<std::string>& devices) {
  for (size_t i = 0; i < devices.size(); ++i)
    if (upperAscii(devices[i]) == upperAscii(name)) return static_cast<int>(i);
  return -1;
}

int waveDeviceId() {
  start();
  return wave.deviceId;
}

int waveQueuedBlocks() { return wave.queued; }

bool waveFastPlay() { return wave.fastPlay; }
void waveSetFastPlay(bool on) { wave.fastPlay = on; }
bool waveCompressPlay() { return wave.compressPlay; }
void waveSetCompressPlay(bool on) { wave.compressPlay = on; }
bool waveStopOnKey() { return wave.stopOnKey; }
void waveSetStopOnKey(bool on) { wave.stopOnKey = on; }
bool waveNoWait() { return wave.noWait; }
void waveSetNoWait(bool on) { wave.noWait = on; }

void waveWriteHeader(uint8_t* header, uint32_t dataBytes, int rate, int channels, int bits) {
  uint32_t align = static_cast<uint32_t>(channels * (bits / 8));
  memcpy(header, "RIFF", 4);
  put32(header + 4, dataBytes + 36);
  memcpy(header + 8, "WAVEfmt ", 8);
  put32(header + 16, 16);
  put16(header + 20, 1);  // PCM
  put16(header + 22, static_cast<uint32_t>(channels));
  put32(header + 24, static_cast<uint32_t>(rate));
  put32(header + 28, align * static_cast<uint32_t>(rate));
  put16(header + 32, align);
  put16(header + 34, static_cast<uint32_t>(bits));
  memcpy(header + 36, "data", 4);
  put32(header + 40, dataBytes);
}

// Keeps every other pitch period: from one maximum a period's length on to
// the next, whose period is dropped, and the one after it is kept.  The
// windows never reach past the block.
size_t waveCompress(uint8_t* data, size_t n, int rate, int bits) {
  if (bits == 16) {
    n /= 2;
    for (size_t i = 0; i < n; ++i) data[i] = data[2 * i + 1] ^ 0x80;
  }
  if (n < 1000) return n;
  const size_t start = rate == 11025 ? 200 : 800, gap = rate == 11025 ? 80 : 320, width = rate == 11025 ? 50 : 200;
  size_t p = firstMaximum(data, start, start + gap + width, n), w = p;
  while (p + 2 * (gap + width) < n) {
    p = firstMaximum(data, p + gap, p + gap + width, n);
    size_t q = firstMaximum(data, p + gap, p + gap + width, n);
    memmove(data + w, data + p, q - p + 1);
    w += q - p + 1;
    p = q;
  }
  for (; p < n && (data[w] > 148 || data[w] < 108); ++w, ++p) data[w] = data[p];
  return w;
}
