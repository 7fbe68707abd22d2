// The sound device behind the audio facility: the operations a device
// backend gives the facility (audio.cpp), which keeps the queues, the
// capture sink and "none" to itself.  The device pulls bytes on its own
// thread through audioDeviceFill.  Only the facility and the backends
// include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio.h"

struct AudioDeviceBackend {
  // The devices' names (Windows-1252); empty when none can be listed.
  // dummyOnly: the silent real-time driver alone; othersOpen: another
  // output holds a device, so the driver must not change under it.
  std::vector<std::string> (*names)(bool dummyOnly, bool othersOpen);
  // Opens and starts a device for an output (the chosen one first when
  // chosen >= 0, then the system's, then the dummy driver), pulling
  // `frames` at a time; 0 when none opens.
  uint32_t (*open)(const AudioFormat& format, int chosen, bool dummyOnly, bool othersOpen, unsigned frames,
                   void* output);
  void (*close)(uint32_t device);
  std::string (*driverName)();  // the backend and driver in use, e.g. "sdl:pulseaudio"
};

// The facility's side: fills out[0, n) from the output's queue (silence
// after it) and tells of the blocks that ended; called on the device's thread.
void audioDeviceFill(void* output, uint8_t* out, size_t n);
