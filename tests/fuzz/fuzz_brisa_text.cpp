// libFuzzer entry for the brisa text target.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzBrisaText(data, size);
  return 0;
}
