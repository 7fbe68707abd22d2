// libFuzzer entry for the script target.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzScript(data, size);
  return 0;
}
