// libFuzzer entry for the rules target.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzRules(data, size);
  return 0;
}
