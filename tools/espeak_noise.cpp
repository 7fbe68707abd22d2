// The voice tools' own rand(), which espeak-ng's noise draws from.
#include "espeak_noise.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The C library's additive feedback generator (x[i] = x[i-3] + x[i-31]),
// seeded as srand() seeds it: 31 words from a multiplicative generator,
// then 310 outputs thrown away.
struct Noise {
  uint32_t r[31];
  int at = 3;  // r[at] is x[i-31], r[(at+28)%31] is x[i-3]

  void seed(unsigned seed) {
    int32_t word = int32_t(seed == 0 ? 1 : seed);
    r[0] = uint32_t(word);
    for (int i = 1; i < 31; ++i) {
      // 16807 * word mod (2^31 - 1) without overflow (Schrage).
      int32_t hi = word / 127773, lo = word % 127773;
      word = 16807 * lo - 2836 * hi;
      if (word < 0) word += 2147483647;
      r[i] = uint32_t(word);
    }
    at = 3;
    for (int i = 0; i < 310; ++i) next();
  }

  uint32_t next() {
    uint32_t x = r[at] + r[(at + 28) % 31];
    r[at] = x;
    at = (at + 1) % 31;
    return x >> 1;
  }

  Noise() { seed(1); }
};

thread_local Noise gNoise;

}  // namespace

namespace source {

void seedNoise(unsigned seed) { gNoise.seed(seed); }

}  // namespace source

// Found before the C library's by every library of the program, espeak-ng
// included (a program's own definitions come first in the dynamic lookup).
extern "C" int rand() noexcept { return int(gNoise.next()); }
