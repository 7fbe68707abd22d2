// Placeholder until the wave output lands: nothing plays.
#include "tts/wave_output.h"

// wavePlayData returns 1 and wavePlayFile returns -1 without reading their data; waveIsPlaying is
// always false.
int wavePlayData(uint8_t*, size_t, int, int, int) { return 1; }
void wavePlayMemory(uint8_t*, size_t) {}
int wavePlayFile(const std::string&) { return -1; }
bool waveIsPlaying() { return false; }
void waveStop() {}
std::vector<std::string> waveListDevices() { return {}; }
int waveDeviceId() { return -1; }
void waveBlockDone(int) {}
// The four switches are only stored and read back. Stop-on-key starts on; the others start off.
static bool fast = false, compress = false, stopKey = true, noWaitFlag = false;
bool waveFastPlay() { return fast; }
void waveSetFastPlay(bool on) { fast = on; }
bool waveCompressPlay() { return compress; }
void waveSetCompressPlay(bool on) { compress = on; }
bool waveStopOnKey() { return stopKey; }
void waveSetStopOnKey(bool on) { stopKey = on; }
bool waveNoWait() { return noWaitFlag; }
void waveSetNoWait(bool on) { noWaitFlag = on; }
// No header is written, and compression leaves the n bytes as they are and returns n.
void waveWriteHeader(uint8_t*, uint32_t, int, int, int) {}
size_t waveCompress(uint8_t*, size_t n, int, int) { return n; }
