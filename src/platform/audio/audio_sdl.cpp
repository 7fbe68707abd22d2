// The audio facility's device backend over SDL2: SDL's audio subsystem, its
// dummy driver (silent, real time) when no device opens, and the devices
// the outputs play on, each pulling its bytes from the facility on SDL's
// audio thread.  Owns SDL's audio subsystem.  Must not touch the console
// nor the outputs' queues (audio.cpp keeps those).  Built as the module
// libouvino_audio.so, so that SDL and the sound servers' libraries load
// only when a device is first asked for.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/audio/audio_device.h"
#include "base/codepage.h"
#include "platform/library/library.h"

namespace {

bool sdlReady = false;

void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// alsa-lib tells standard error about every missing sound card; a machine
// without one falls back to the dummy driver quietly instead.
void quietAlsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (!alsa) return;
  using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(ignoreAlsaError);
  dlclose(alsa);
}

bool onDummyDriver() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return driver && strcmp(driver, "dummy") == 0;
}

// Switching drivers closes every device, so the dummy driver is taken only
// while no other output has one open.
bool takeDummyDriver(bool othersOpen) { return !othersOpen && SDL_AudioInit("dummy") == 0; }

bool startSdl(bool dummyOnly, bool othersOpen) {
  if (!sdlReady) {
    // SDL's own SIGINT and SIGTERM handlers would only queue a quit event
    // that a program without the window never reads: the signals would be
    // lost.  The window's module sets the same when it loads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (dummyOnly) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 && SDL_AudioInit("dummy") != 0) return false;
    quietAlsa();
    sdlReady = true;
  }
  return !dummyOnly || onDummyDriver() || takeDummyDriver(othersOpen);
}

void sdlFill(void* output, Uint8* stream, int length) {
  audioDeviceFill(output, stream, static_cast<size_t>(length));
}

// The device's own buffer, `frames` long, is what still sounds after a stop.
SDL_AudioDeviceID openNamed(const AudioFormat& format, const char* deviceName, unsigned frames, void* output) {
  SDL_AudioSpec want{};
  want.freq = format.rate;
  want.format = format.bits == 16 ? AUDIO_S16LSB : AUDIO_U8;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = static_cast<Uint16>(frames);
  want.callback = sdlFill;
  want.userdata = output;
  return SDL_OpenAudioDevice(deviceName, 0, &want, nullptr, 0);
}

// The chosen device first, when there is one.
SDL_AudioDeviceID openChosen(const AudioFormat& format, int chosen, unsigned frames, void* output) {
  const char* name = chosen >= 0 ? SDL_GetAudioDeviceName(chosen, 0) : nullptr;
  SDL_AudioDeviceID device = name ? openNamed(format, name, frames, output) : 0;
  return device ? device : openNamed(format, nullptr, frames, output);
}

uint32_t openSdl(const AudioFormat& format, int chosen, bool dummyOnly, bool othersOpen, unsigned frames,
                 void* output) {
  if (!startSdl(dummyOnly, othersOpen)) return 0;
  SDL_AudioDeviceID device = openChosen(format, chosen, frames, output);
  if (!device && !onDummyDriver() && takeDummyDriver(othersOpen))
    device = openNamed(format, nullptr, frames, output);
  if (device) SDL_PauseAudioDevice(device, 0);
  return device;
}

std::vector<std::string> sdlNames(bool dummyOnly, bool othersOpen) {
  std::vector<std::string> names;
  if (!startSdl(dummyOnly, othersOpen)) return names;
  int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    names.push_back(name ? utf8ToAnsi(name) : "");
  }
  return names;
}

void closeSdl(uint32_t device) { SDL_CloseAudioDevice(device); }

std::string sdlDriverName() { return std::string("sdl:") + SDL_GetCurrentAudioDriver(); }

const AudioDeviceBackend sdlDevice{sdlNames, openSdl, closeSdl, sdlDriverName};

}  // namespace

OUVINO_BACKEND_ENTRY { return &sdlDevice; }
