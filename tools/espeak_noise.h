// The noise espeak-ng mixes into its speech (aspiration, breath), drawn from
// a generator the voice tools own instead of the C library's shared one.
// espeak-ng calls rand(); this module defines rand() for the whole program,
// so that what other libraries seed or draw (a sound server's client seeds
// from the clock at load time) never reaches the samples.  The generator is
// per thread: only the thread that seeds it before speaking draws from it.
#pragma once

namespace source {

// Starts this thread's noise again from `seed`.  The numbers that follow
// are the C library's after srand(seed), so that speech made before this
// module existed (always seeded with 1) keeps its samples.
void seedNoise(unsigned seed);

}  // namespace source
