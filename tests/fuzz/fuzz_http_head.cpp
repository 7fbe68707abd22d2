// libFuzzer entry for the HTTP answer head target.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzHttpHead(data, size);
  return 0;
}
