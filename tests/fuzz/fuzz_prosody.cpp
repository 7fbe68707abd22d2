// libFuzzer entry for the prosody target.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzProsody(data, size);
  return 0;
}
