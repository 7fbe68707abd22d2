// How much of a captured 16-bit mono sound is heard: the tests' measure of
// whether a voice really spoke, and for about how long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Seconds of the samples from byte `from` on whose level passes 500, at
// `rate` samples a second.  Bytes are little-endian pairs.
template <class Bytes>
double soundingSeconds(const Bytes& bytes, size_t from, double rate) {
  long loud = 0;
  for (size_t i = from; i + 1 < bytes.size(); i += 2)
    loud += std::abs(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)) > 500;
  return double(loud) / rate;
}
