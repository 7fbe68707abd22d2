// Replays the fuzz corpus through the fuzz target bodies, so inputs that
// once crashed stay fixed in every ordinary test run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../fuzz/fuzz_targets.h"

namespace fs = std::filesystem;

// Feeds each file of TEST_SOURCE_DIR/fuzz/corpus/<corpus> whole to the target and returns how many
// were fed; a missing folder makes directory_iterator throw, which fails the test.
static int replay(const char* corpus, void (*target)(const uint8_t*, size_t)) {
  int count = 0;
  for (const auto& e : fs::directory_iterator(fs::path(TEST_SOURCE_DIR) / "fuzz" / "corpus" / corpus)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    count++;
  }
  return count;
}

TEST(FuzzCorpus, ReplaysEveryInput) {
  // A count above zero shows each corpus folder holds at least one input, so an empty folder
  // cannot pass unnoticed.
  EXPECT_GT(replay("line", fuzzLine), 0);
  EXPECT_GT(replay("expression", fuzzExpression), 0);
  EXPECT_GT(replay("condition", fuzzCondition), 0);
  EXPECT_GT(replay("script", fuzzScript), 0);
  EXPECT_GT(replay("rules", fuzzRules), 0);
  EXPECT_GT(replay("prosody", fuzzProsody), 0);
  EXPECT_GT(replay("brisa_text", fuzzBrisaText), 0);
  EXPECT_GT(replay("http_head", fuzzHttpHead), 0);
  EXPECT_GT(replay("picture", fuzzPicture), 0);
  EXPECT_GT(replay("automation", fuzzAutomationArguments), 0);
}
