/*
 * Checks how video settings come from an Ouvino.ini written into a per-test folder, how a
 * colour-table string is parsed, what the palette returns and how opening a console applies the
 * configured colours. The fixture points OUVINO_DRIVE_C and XDG_CONFIG_HOME into the temporary
 * folder, so the file that load() writes under Ouvino/ is the one that loadVideoSettings reads.
 * TearDown restores the earlier console backend and the default settings, so no test sees
 * another's values.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "console/backend.h"
#include "console/console.h"
#include "console/video_settings.h"
#include "console/terminal/terminal_input.h"
#include "temp_folder.h"

namespace {

using ColourMap = std::array<uint8_t, 16>;

// Each logical colour maps to itself; this is the map DefaultsWithoutAFile expects when no file
// sets a table.
ColourMap identity() { return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}; }

// Starts from identity and overrides only the listed indices, so an expected row names just the
// entries a table sets: {{0, 4}} gives 4, 1, 2, …, 15.
ColourMap with(std::initializer_list<std::pair<int, int>> changes) {
  ColourMap map = identity();
  for (auto [index, value] : changes) map[index] = static_cast<uint8_t>(value);
  return map;
}

// Entries outside the parsed items keep their old value. "300,-1" keeps the low byte of each: 300
// is 0x12C, giving 0x2C = 44, and -1 gives 255.
TEST(ColourTable, EntriesFromTheLeftUntilOneIsNotANumber) {
  struct {
    const char* text;
    ColourMap expected;
  } cases[] = {
      {"4,1,2", with({{0, 4}, {1, 1}, {2, 2}})},
      {" 3 ,\t7 ,1", with({{0, 3}, {1, 7}, {2, 1}})},      // blanks around an item go
      {"9,1 0,11", with({{0, 9}, {1, 1}})},                 // "1 0" stores 1, then ends the table
      {"$F,0x0E,x9", with({{0, 15}, {1, 14}, {2, 9}})},      // hexadecimal
      {"300,-1", with({{0, 44}, {1, 255}})},                 // the low byte
      {"5,,7", with({{0, 5}, {1, 0}})},                      // an empty item counts 0 and ends it
      {"abc,4", with({{0, 0}})},
      {"1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,9,9", ColourMap{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    // The map is reset for each row, because parseColorTable writes into it in place.
    ColourMap map = identity();
    parseColorTable(c.text, map);
    EXPECT_EQ(map, c.expected) << c.text;
  }
}

class VideoSettingsTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Saved so TearDown can put back whatever backend was active before a test switched to the
  // headless one.
  const ConsoleBackend* previous = nullptr;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("video_settings"));
    ASSERT_EQ(mkdir((folder.root + "/c").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder.root + "/Ouvino").c_str(), 0700), 0);
    setenv("OUVINO_DRIVE_C", (folder.root + "/c").c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.root.c_str(), 1);
    previous = &consoleBackend();
  }
  void TearDown() override {
    consoleSetBackend(previous);
    // Resets the global settings; otherwise the last file loaded would carry into the next test.
    setVideoSettings(VideoSettings());
    unsetenv("OUVINO_DRIVE_C");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(folder.leave());
  }
  // Returns a reference to the shared settings, so each later load changes what an earlier
  // reference shows.
  const VideoSettings& load(const std::string& ini) {
    writeFile(folder.root + "/Ouvino/Ouvino.ini", ini);
    loadVideoSettings();
    return videoSettings();
  }
};

TEST_F(VideoSettingsTest, DefaultsWithoutAFile) {
  loadVideoSettings();
  const VideoSettings& s = videoSettings();
  EXPECT_EQ(s.colorMap, identity());
  EXPECT_FALSE(s.fixedColours);
  EXPECT_FALSE(s.slowDisplay);
  EXPECT_EQ(s.textAttr, 0x0F);
  EXPECT_EQ(s.brailleMode, 0);
  EXPECT_EQ(s.fontFace, "Lucida Console");
  EXPECT_EQ(s.fontWeight, 700);
  EXPECT_TRUE(s.maximised);
  // Sizes from the work area.
  EXPECT_EQ(videoFontWidth(1024), 13);
  EXPECT_EQ(videoFontWidth(1280), 16);
  EXPECT_EQ(videoFontHeight(734), 28);
  EXPECT_EQ(videoFontHeight(1024), 39);
}

TEST_F(VideoSettingsTest, ValuesOfTheFile) {
  const VideoSettings& s = load(
      "[video]\ntabcores=4\nCORESFIXAS=sim\nLENTO=s\nCORFUNDO=1\nCORLETRA=14\nFONTE=Courier New\n"
      "LARGURALETRA=10\nALTURALETRA=20px\nPESOLETRA=400\nCANTOTELA=nao\n[BRAILLE]\nMODO=2\n");
  // The section and key names are in lower case here, so names are matched regardless of case.
  // Colour 0 now goes to palette 4, which logicalColour gives as 0xFF0000.
  EXPECT_EQ(s.colorMap, with({{0, 4}}));
  EXPECT_EQ(logicalColour(0), 0xFF0000u);
  EXPECT_TRUE(s.fixedColours);
  EXPECT_TRUE(s.slowDisplay);
  // Background 1 times 16 plus foreground 14 (0x0E) gives 0x1E.
  EXPECT_EQ(s.textAttr, 0x1E);
  EXPECT_EQ(s.fontFace, "Courier New");
  EXPECT_EQ(videoFontWidth(1024), 10);
  EXPECT_EQ(videoFontHeight(734), 20);  // as far as it is a number
  EXPECT_EQ(s.fontWeight, 400);
  EXPECT_FALSE(s.maximised);
  EXPECT_EQ(s.brailleMode, 2);
}

TEST_F(VideoSettingsTest, OddValues) {
  struct {
    const char* ini;
    uint8_t textAttr;
    int braille, weight;
    bool maximised;
  } cases[] = {
      {"[VIDEO]\nCORFUNDO=\nCORLETRA=\n", 0x07, 0, 700, true},          // present but empty
      {"[VIDEO]\nCORFUNDO=x\nCORLETRA=20\nCANTOTELA=\n", 0x14, 0, 700, true},  // a byte: 0 x 16 + 20
      {"[VIDEO]\nPESOLETRA=heavy\nCANTOTELA=Sim\n[BRAILLE]\nMODO=7\n", 0x0F, 3, 700, true},
      {"[BRAILLE]\nMODO=\n", 0x0F, 0, 700, true},
  };
  for (const auto& c : cases) {
    const VideoSettings& s = load(c.ini);
    EXPECT_EQ(s.textAttr, c.textAttr) << c.ini;
    EXPECT_EQ(s.brailleMode, c.braille) << c.ini;
    EXPECT_EQ(s.fontWeight, c.weight) << c.ini;
    EXPECT_EQ(s.maximised, c.maximised) << c.ini;
  }
  // The profile call's 80-character buffer.
  EXPECT_EQ(load("[VIDEO]\nFONTE=" + std::string(100, 'f') + "\n").fontFace, std::string(79, 'f'));
}

TEST(Palette, IndexAboveFifteenIsBlack) {
  EXPECT_EQ(paletteColour(5), 0x8E008Eu);
  EXPECT_EQ(paletteColour(15), 0xFFFFFFu);
  EXPECT_EQ(paletteColour(16), 0u);
  EXPECT_EQ(paletteColour(255), 0u);
}

// Every console opens in the configured colours, and fixed colours hold on
// every console, not only the window.
TEST_F(VideoSettingsTest, OpeningTakesTheFirstColoursAndFixedOnesHold) {
  keyInputUseDescriptor(-1);
  for (bool fixed : {false, true}) {
    load(std::string("[VIDEO]\nCORFUNDO=1\nCORLETRA=14\nCORESFIXAS=") + (fixed ? "S" : "N") + "\n");
    // Set to 0x0F first so that the check below shows openConsole replacing it with the configured
    // 0x1E.
    setTextAttribute(0x0F);
    consoleSetBackend(&headlessConsoleBackend);
    openConsole();
    EXPECT_EQ(textAttribute(), 0x1E);
    setTextColor(4);
    setTextBackground(2);
    // Without fixed colours the attribute becomes background 2 times 16 plus colour 4, which is
    // 0x24; with fixed colours both calls are ignored and 0x1E stays.
    EXPECT_EQ(textAttribute(), fixed ? 0x1E : 0x24) << "fixed " << fixed;
  }
}

}  // namespace
