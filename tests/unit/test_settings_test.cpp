// The settings ctest gives every unit test: the headless console and no
// sound.  Run by hand (without them) there is nothing to check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TEST(TestSettings, EveryDeclaredSettingArrives) {
  if (setting("OUVINO_CONSOLE").empty()) GTEST_SKIP() << "not run by ctest";
  EXPECT_EQ(setting("OUVINO_CONSOLE"), "headless");
  EXPECT_EQ(setting("OUVINO_AUDIO"), "none");
}

}  // namespace
