// libFuzzer entry for the menu and automation arguments target.
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzAutomationArguments(data, size);
  return 0;
}
