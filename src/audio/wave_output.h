// Wave output: plays PCM through the audio facility's wave output in a
// ring of 16 blocks of 8192 bytes (the earlier build: 4 of 65534, its stop
// closing the device, no device setting, no "rapido"), queued asynchronously; the caller may
// return at once and later ask whether sound still plays, or stop it.  The
// "rapido" preference for pre-made fast files, the 1.5x fast play and the
// pitch-period compression of mono speech live here too.  Owns the ring,
// the device state, the flags and the configured device; everything runs on
// the main thread (the audio thread's block-done arrives as a message of the
// program's loop, handled inside its pumps).  Must not speak or touch the
// grid; what it needs of the console comes through WaveHooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kWaveHeaderBytes = 44;

// What the wave output takes from the program's loop, which lives above it:
// the key that stops a sound, the pumps and waits, and the road by which the
// audio thread's block-done notices reach the main thread.  The console
// installs its own as it starts.  Without it (a process that only writes
// waves to files) no key stops anything, pumps do nothing, waits only sleep
// and a notice is handled where it comes.
struct WaveHooks {
  bool (*keyPressed)();
  void (*pumpConsole)();  // the console's own messages, block-done among them
  void (*pumpAll)();      // every facility's
  void (*waitMessage)();  // until something happens, or a short time
  void (*delayMs)(unsigned milliseconds);
  // The handler the main thread runs for each notice posted.
  void (*routeBlockDone)(void (*handler)(int block));
  void (*postBlockDone)(int block);  // from the audio thread
};
void waveSetHooks(const WaveHooks& hooks);

// Queues PCM data; 0 on success or when a key stopped it, otherwise the
// error of opening the device (non-zero).  May change the data in place
// (the compression).
int wavePlayData(uint8_t* data, size_t length, int samplesPerSecond, int channels, int bitsPerSample);
// Plays a complete RIFF/WAVE image (header and data) held in memory; returns
// once all of it is queued.  An image without the RIFF/fmt header, or whose
// chunks run past its end, plays nothing.  May change the data in place.
void wavePlayMemory(uint8_t* image, size_t size);
// Plays a .wav file (through the path layer); 0 on success, -1 when it
// cannot be opened or holds no playable data chunk, otherwise the result
// of wavePlayData.  Waits for the end unless noWait.
int wavePlayFile(const std::string& fileName);
// Pumps messages; stops the sound when stopOnKey and a key is waiting;
// true while blocks are queued.
bool waveIsPlaying();
// Drops everything queued at once (the device's own buffer included).
void waveStop();
// Closes the device (the program's end); a later play opens it again.
void waveClose();
// The output devices' names, trimmed, in device order.
std::vector<std::string> waveListDevices();
// The position of a device name in the list, compared with ASCII letters
// in upper case; -1 when absent.
int waveFindDevice(const std::string& name, const std::vector<std::string>& devices);
// The configured device (TRADUTOR SAIDADEAUDIO), -1 for the system's choice.
int waveDeviceId();
// The block-done handler: the slot's (1..16) block has played.
void waveBlockDone(int slot);
// Blocks queued and not yet played (0..16).
int waveQueuedBlocks();

// Flags.  fastPlay: play at 1.5 times the rate.  compressPlay: "rapido"
// mode (fast files preferred, pitch periods dropped).  stopOnKey and noWait
// keep their start values in the program; tests may change them.
bool waveFastPlay();
void waveSetFastPlay(bool on);
bool waveCompressPlay();
void waveSetCompressPlay(bool on);
bool waveStopOnKey();
void waveSetStopOnKey(bool on);
bool waveNoWait();
void waveSetNoWait(bool on);

// The 44-byte RIFF/WAVE header of PCM data: lengths, channels, rate, bits,
// byte rate and block align filled in.
void waveWriteHeader(uint8_t* header, uint32_t dataBytes, int rate, int channels, int bits);

// The pitch-period compression, in place on one block of n bytes of mono
// sound at this rate and bit size; answers the new length (8-bit bytes).
size_t waveCompress(uint8_t* data, size_t n, int rate, int bits);
