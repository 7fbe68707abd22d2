// The wave output on the capture sink: what reaches the device for images
// and files (padding, block cuts, the fast versions), what is refused, how
// a key and a change of format act on what is queued, the compression and
// the device lookup.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "base/clock.h"
#include "audio/wave_output.h"
#include "platform/audio/audio.h"
#include "temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// A console with nothing to show whose keyboard "presses" a key once the
// capture has played a number of bytes, and holds the capture's clock then:
// nothing more can play, so a player that did not stop at the key would
// never return, however fast or slow the machine.
std::string keyCapture;
size_t keyAtBytes = SIZE_MAX;

void pumpTimedKey() {
  struct stat info;
  if (keyAtBytes == SIZE_MAX || stat(keyCapture.c_str(), &info) != 0 || size_t(info.st_size) < keyAtBytes) return;
  audioHoldCapture(true);
  keyAtBytes = SIZE_MAX;
  pushKey('x');
}

const ConsoleBackend timedKeyBackend = [] {
  ConsoleBackend b{};
  b.name = "timed key";
  b.pump = pumpTimedKey;
  b.inputEnded = [] { return false; };
  return b;
}();

std::string le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

std::string chunk(const std::string& tag, const std::string& body, uint32_t claimed = UINT32_MAX) {
  return tag + le(claimed == UINT32_MAX ? uint32_t(body.size()) : claimed, 4) + body;
}

std::string formatBody(int rate, int channels, int bits) {
  int align = channels * bits / 8;
  return le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2);
}

std::string riff(const std::string& chunks) { return "RIFF" + le(uint32_t(chunks.size() + 4), 4) + "WAVE" + chunks; }

std::string wave(const std::string& data, int rate = 11025, int channels = 1, int bits = 8) {
  return riff(chunk("fmt ", formatBody(rate, channels, bits)) + chunk("data", data));
}

class WaveOutputTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string capture;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("wave_output"));
    capture = folder.root + "/played.raw";
    setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
    consoleSetBackend(&timedKeyBackend);
    clearKeyBuffer();
    waveSetCompressPlay(false);
    waveSetNoWait(false);
  }
  void TearDown() override {
    audioHoldCapture(false);
    waveClose();
    unsetenv("OUVINO_AUDIO");
    EXPECT_TRUE(folder.leave());
  }
  std::string played() { return readFile(capture); }
  void playImage(std::string image) {
    wavePlayMemory(reinterpret_cast<uint8_t*>(image.data()), image.size());
    while (waveIsPlaying()) waitMessage();
  }
};

// 8-bit mono blocks other than 8192 bytes end in a silent byte; a short one
// is filled up to 256 bytes with silence.
TEST_F(WaveOutputTest, ShortBlocksArePaddedAndEndSilent) {
  playImage(wave(std::string(100, char(200))));
  EXPECT_EQ(played(), std::string(99, char(200)) + std::string(157, char(128)));
}

// A file's data is read 8192 bytes at a time, except that 8193 to 8447
// remaining bytes are read as 7936 and the rest, so that no last block is
// tiny: the silent last bytes show where each block ended.
TEST_F(WaveOutputTest, FileDataIsCutIntoBlocks) {
  struct Case {
    size_t bytes;
    std::vector<size_t> blockEnds;
  } cases[] = {
      {8300, {7936, 8300}},         // 7936 + 364
      {8192, {}},                   // one whole block: nothing changed
      {16640, {16640}},             // 8192 + 8192 + 256 (8448 left is not cut early)
      {8193, {7936, 8193}},         // 7936 + 257
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    size_t before = played().size();
    writeFile("x.wav", wave(std::string(c.bytes, char(200))));
    EXPECT_EQ(wavePlayFile("x.wav"), 0);
    std::string expected(c.bytes, char(200));
    for (size_t end : c.blockEnds) expected[end - 1] = char(128);
    EXPECT_EQ(played().substr(before), expected);
  }
}

// Fast mode plays the file's "rapido" version as it is; without one, the
// file itself is compressed.
TEST_F(WaveOutputTest, FastModePrefersTheRapidoVersionUnchanged) {
  std::string periodic;
  for (int i = 0; i < 4000; ++i) periodic += char(i % 100 == 0 ? 250 : 128);
  ASSERT_EQ(mkdir("rapido", 0700), 0);
  writeFile("x.wav", wave(periodic));
  writeFile("rapido/x.wav", wave(std::string(3000, char(90))));
  writeFile("y.wav", wave(periodic));
  waveSetCompressPlay(true);
  EXPECT_EQ(wavePlayFile("x.wav"), 0);
  std::string fast = std::string(2999, char(90)) + char(128);
  EXPECT_EQ(played(), fast);
  EXPECT_TRUE(waveCompressPlay());
  EXPECT_EQ(wavePlayFile("y.wav"), 0);
  size_t compressed = played().size() - fast.size();
  EXPECT_EQ(compressed, 200u + 18 * 101) << "every other period dropped";
}

TEST_F(WaveOutputTest, AKeyStopsAFileAtOnce) {
  writeFile("long.wav", wave(std::string(5 * 11025, char(200))));
  keyCapture = capture;
  keyAtBytes = 11025 * 3 / 10;
  EXPECT_EQ(wavePlayFile("long.wav"), 0);
  EXPECT_EQ(waveQueuedBlocks(), 0);
  audioHoldCapture(false);
  EXPECT_FALSE(waveIsPlaying());
  // A key already waiting: nothing plays.
  size_t before = played().size();
  EXPECT_EQ(wavePlayFile("long.wav"), 0);
  EXPECT_EQ(played().size(), before);
}

// Sound queued in one format plays to its end before the device reopens in
// another.
TEST_F(WaveOutputTest, AFormatChangeWaitsForWhatIsQueued) {
  writeFile("second.wav", wave(std::string(11025, char(200))));
  waveSetNoWait(true);
  Clock::time_point start = Clock::now();
  EXPECT_EQ(wavePlayFile("second.wav"), 0);
  EXPECT_GT(waveQueuedBlocks(), 0);
  playImage(wave(std::string(400, char(10)), 11025, 1, 16));
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GT(seconds, 0.9);
  std::string heard = played();
  ASSERT_EQ(heard.size(), 11025u + 400u);
  EXPECT_EQ(heard.substr(11025), std::string(400, char(10)));
}

// A loop other than the console's: the wave output asks it for keys and
// pumps, and its notices come back only through the road it was given.
std::mutex ownLock;  // notices come from the audio thread
std::vector<int> ownPosted;
void (*ownHandler)(int) = nullptr;
int ownKeys = 0;
void ownPump() {
  std::vector<int> posted;
  {
    std::lock_guard<std::mutex> hold(ownLock);
    posted.swap(ownPosted);
  }
  for (int block : posted) ownHandler(block);
}
const WaveHooks ownLoop{[] { return ownKeys > 0 && --ownKeys == 0; }, ownPump, ownPump,
                        [] { clockSleepMs(5), ownPump(); }, [](unsigned ms) { clockSleepMs(ms), ownPump(); },
                        [](void (*handler)(int)) { ownHandler = handler; }, [](int block) {
                          std::lock_guard<std::mutex> hold(ownLock);
                          ownPosted.push_back(block);
                        }};
const WaveHooks consoleLoop{keyPressed, pumpConsoleMessages, pumpAllMessages, waitMessage, delayMs,
                            consoleRouteBlockDone, consolePostBlockDone};

TEST_F(WaveOutputTest, TheHooksInstalledAreTheLoopItPlaysIn) {
  waveClose();
  waveSetHooks(ownLoop);
  playImage(wave(std::string(20000, char(200))));
  EXPECT_EQ(played().size(), 20000u) << "every block told done through the hooks";
  ownKeys = 1;  // the first look at the keys finds one
  playImage(wave(std::string(20000, char(60))));
  EXPECT_EQ(played().size(), 20000u) << "the hooks' key did not stop the sound";
  waveClose();
  waveSetHooks(consoleLoop);
}

// Images and files that are not whole RIFF/WAVE sound are refused; a data
// chunk longer than what follows plays what is there.
TEST_F(WaveOutputTest, BrokenImagesAndFilesPlayNothing) {
  const std::string fmt = chunk("fmt ", formatBody(11025, 1, 8));
  const std::string data = chunk("data", std::string(300, char(200)));
  struct Case {
    const char* what;
    std::string bytes;
  } refused[] = {
      {"no RIFF", "RIFX" + wave("x").substr(4)},
      {"no fmt", riff(data)},
      {"format too short", riff(chunk("fmt ", std::string("\x01\x00\x01\x00", 4)) + data)},
      {"format past the end", riff(chunk("fmt ", formatBody(11025, 1, 8), 4000) + data)},
      {"chunk past the end", riff(fmt + chunk("LIST", "abcd", 100000) + data)},
      {"no data chunk", riff(fmt + chunk("LIST", "abcd"))},
      {"header cut short", wave("x").substr(0, 10)},
      {"nothing", ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    writeFile("bad.wav", c.bytes);
    EXPECT_EQ(wavePlayFile("bad.wav"), -1);
    playImage(c.bytes);
    EXPECT_EQ(played(), "");
  }
  EXPECT_EQ(wavePlayFile("missing.wav"), -1);
  std::string cut = riff(fmt + chunk("LIST", "abcd") + chunk("data", std::string(300, char(200)), 1000));
  std::string expected = std::string(299, char(200)) + char(128);
  writeFile("cut.wav", cut);
  EXPECT_EQ(wavePlayFile("cut.wav"), 0);
  EXPECT_EQ(played(), expected);
  playImage(cut);
  EXPECT_EQ(played(), expected + expected);
}

// 16-bit mono becomes 8-bit (the high byte, sign bit turned), and every
// other pitch period is dropped; at a rate whose windows are wider than a
// short block, the search stays inside it.
TEST(WaveCompressTest, SixteenBitBecomesEightAndPeriodsAreDropped) {
  std::vector<uint8_t> wide = {0x00, 0x00, 0xFF, 0x7F, 0x00, 0x80, 0x34, 0x12};
  EXPECT_EQ(waveCompress(wide.data(), wide.size(), 11025, 16), 4u);
  EXPECT_EQ(std::vector<uint8_t>(wide.begin(), wide.begin() + 4), (std::vector<uint8_t>{0x80, 0xFF, 0x00, 0x92}));

  // A period of 100 samples: the first 200 samples stay, then each kept
  // period runs from one peak to the next, both included.
  std::vector<uint8_t> periodic(8192);
  for (size_t i = 0; i < periodic.size(); ++i) periodic[i] = i % 100 == 0 ? 250 : 128;
  size_t kept = waveCompress(periodic.data(), periodic.size(), 11025, 8);
  ASSERT_EQ(kept, 200u + 39 * 101);
  for (size_t k = 0; k < 39; ++k)
    for (size_t i = 0; i <= 100; ++i)
      ASSERT_EQ(periodic[200 + 101 * k + i], i == 0 || i == 100 ? 250 : 128) << k << " " << i;

  // Peaks (167) every 40 samples, louder bytes past the block's end: the
  // first window stops at the block's end and finds the peak at 839; the
  // tail runs on to the first quiet byte.
  std::vector<uint8_t> guarded(1100, 255);
  for (size_t i = 0; i < 1000; ++i) guarded[i] = static_cast<uint8_t>(128 + i % 40);
  EXPECT_EQ(waveCompress(guarded.data(), 1000, 16000, 8), 840u);
}

TEST(WaveDeviceTest, NamesCompareInAsciiUpperCase) {
  const std::vector<std::string> devices = {"Built-in Audio", "HDA Intel PCH", "Sa\xED" "da \xC1" "udio"};
  struct Case {
    const char* name;
    int index;
  } cases[] = {
      {"hda intel pch", 1}, {"BUILT-IN AUDIO", 0}, {"HDA Intel", -1},
      {"SA\xED" "DA \xC1" "UDIO", 2},
      {"SA\xCD" "DA \xC1" "UDIO", -1},  // only ASCII letters change case
  };
  for (const Case& c : cases) EXPECT_EQ(waveFindDevice(c.name, devices), c.index) << c.name;
}

TEST(WaveHeaderTest, HeaderDescribesThePcmData) {
  uint8_t header[kWaveHeaderBytes];
  waveWriteHeader(header, 1000, 16000, 2, 16);
  std::string bytes(reinterpret_cast<char*>(header), sizeof header);
  EXPECT_EQ(bytes, "RIFF" + le(1036, 4) + "WAVEfmt " + le(16, 4) + formatBody(16000, 2, 16) + "data" + le(1000, 4));
}

}  // namespace
