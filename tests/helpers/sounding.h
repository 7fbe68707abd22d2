// How much of a captured 16-bit mono sound is heard: the tests' measure of
// whether a voice really spoke, and for about how long.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

// Seconds of the samples from byte `from` on whose level passes 500, at
// `rate` samples a second.  Bytes are little-endian pairs.
template <class Bytes>
double soundingSeconds(const Bytes& bytes, size_t from, double rate) {
  long loud = 0;
  for (size_t i = from; i + 1 < bytes.size(); i += 2)
    loud += std::abs(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)) > 500;
  return double(loud) / rate;
}

// Waits until the captured sound at `path` holds more than `from` bytes
// (speech has begun), for up to 20 s; false if it never did.
inline bool waitForSoundPast(const std::string& path, size_t from) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (struct stat s{}; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    if (stat(path.c_str(), &s) == 0 && size_t(s.st_size) > from) return true;
  return false;
}
