// SDL's devices as the program reaches them: each operation loads the
// module at its first call and passes on to it.  Owns nothing.
#include "platform/audio/audio_device.h"
#include "platform/library/library.h"

namespace {

const AudioDeviceBackend* sdl() { return static_cast<const AudioDeviceBackend*>(libraryBackend("audio")); }

std::vector<std::string> names(bool dummyOnly, bool othersOpen) {
  const AudioDeviceBackend* b = sdl();
  return b ? b->names(dummyOnly, othersOpen) : std::vector<std::string>();
}

uint32_t openDevice(const AudioFormat& format, int chosen, bool dummyOnly, bool othersOpen, unsigned frames, void* output) {
  const AudioDeviceBackend* b = sdl();
  return b ? b->open(format, chosen, dummyOnly, othersOpen, frames, output) : 0;
}

// A device exists only when the module opened it.
void closeDevice(uint32_t device) { sdl()->close(device); }

std::string driverName() { return sdl() ? sdl()->driverName() : "sdl"; }

}  // namespace

const AudioDeviceBackend sdlAudioDevice{names, openDevice, closeDevice, driverName};
