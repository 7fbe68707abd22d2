/*
 * Checks the audio outputs through a capture sink, which OUVINO_AUDIO selects and which writes
 * every played byte to a file that the tests read back. The audio thread reports each finished
 * block to recordDone. recordDone stores the block id and the milliseconds since `started` under a
 * mutex, and told() copies that list for the test thread. The fixture opens the wave output in a
 * fresh folder before each test and closes it before leaving. The plain tests open their own
 * streams and restore the environment themselves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/audio/audio.h"
#include "temp_folder.h"
#include "../helpers/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Block-done as the audio thread tells it: the id and when, from the start.
std::mutex doneLock;
// Filled from the audio thread, so every access takes doneLock.
std::vector<std::pair<int, long>> doneTold;
// Reset just before audioOpen, so each recorded time counts from the opening of the output.
Clock::time_point started;

void recordDone(int id) {
  std::lock_guard<std::mutex> hold(doneLock);
  doneTold.emplace_back(id, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
}

// Returns a copy made under the lock, so callers can index it while the audio thread keeps
// appending.
std::vector<std::pair<int, long>> told() {
  std::lock_guard<std::mutex> hold(doneLock);
  return doneTold;
}

// 8000 one-byte mono samples a second give 8 bytes a millisecond: 800 bytes last 100 ms.
const AudioFormat kFormat{8000, 1, 8};  // 8 bytes a millisecond

// The capture sink in a fresh folder, the wave output open on it.
class AudioCaptureTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string capture;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("audio_test"));
    capture = folder.root + "/played.raw";
    // The "capture:" prefix followed by a path picks the capture sink, which writes to that file.
    setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
    doneTold.clear();
    started = Clock::now();
    // Opening without a stream argument opens the wave output, as the two-stream test further down
    // shows.
    ASSERT_TRUE(audioOpen(kFormat, recordDone));
    ASSERT_EQ(audioBackendName(), "capture");
  }
  void TearDown() override {
    // The output is closed before the folder is left, so the capture file is no longer being
    // written.
    audioClose();
    unsetenv("OUVINO_AUDIO");
    ASSERT_TRUE(folder.leave());
  }
  static std::string block(size_t bytes, char fill) { return std::string(bytes, fill); }
  // The id that audioQueue returns is what recordDone later reports, or -1 when the block is
  // refused.
  static int queue(const std::string& bytes, bool loop = false) {
    return audioQueue(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), loop);
  }
};

TEST_F(AudioCaptureTest, BlocksPlayInOrderAndEachIsToldDoneAfterItsLength) {
  const std::string a = block(800, 'a'), b = block(400, 'b'), c = block(1600, 'c');  // 100, 50, 200 ms
  int ids[] = {queue(a), queue(b), queue(c)};
  EXPECT_TRUE(audioBusy());
  ASSERT_TRUE(waitUntil([] { return told().size() == 3; }, 3000ms));
  EXPECT_FALSE(audioBusy());
  // The end times add up in queue order: 100, then 100 + 50 = 150, then 150 + 200 = 350 ms.
  const long ends[] = {100, 150, 350};
  auto done = told();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(done[i].first, ids[i]) << "block " << i;
    // There are 5 ms of slack below and 250 ms above, because the thread may be scheduled late but
    // must never report early.
    EXPECT_GE(done[i].second, ends[i] - 5) << "block " << i << " told done before it had played";
    EXPECT_LE(done[i].second, ends[i] + 250) << "block " << i;
  }
  EXPECT_EQ(readFile(capture), a + b + c);
}

// A global, so the capture-less lambda below can set it. -1 means nothing has been queued from the
// callback yet.
int nextQueued = -1;

TEST_F(AudioCaptureTest, ABlockDoneCallbackMayQueueTheNextBlock) {
  nextQueued = -1;
  // Reopens the already open output with a new callback. Only the first callback queues a block,
  // so exactly two blocks finish.
  ASSERT_TRUE(audioOpen(kFormat, [](int id) {
    if (nextQueued < 0) nextQueued = queue(block(80, 'y'));
    recordDone(id);
  }));
  queue(block(80, 'x'));
  ASSERT_TRUE(waitUntil([] { return told().size() == 2; }, 2000ms));
  EXPECT_EQ(told()[1].first, nextQueued);
  EXPECT_EQ(readFile(capture), block(80, 'x') + block(80, 'y'));
}

TEST_F(AudioCaptureTest, ALoopingBlockRepeatsUntilStopped) {
  std::string pattern;
  // 40 distinct bytes last 5 ms. Because no byte repeats, the comparison byte by byte below proves
  // that the loop restarts cleanly.
  for (int i = 0; i < 40; ++i) pattern += static_cast<char>('0' + i);  // 5 ms
  queue(pattern, true);
  ASSERT_TRUE(waitUntil([&] { return readFile(capture).size() >= 10 * pattern.size(); }));
  EXPECT_TRUE(audioBusy());
  audioStop();
  EXPECT_FALSE(audioBusy());
  const std::string played = readFile(capture);
  // Time for sound that should not come: a slow machine can only hide it.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(readFile(capture).size(), played.size()) << "played on after audioStop";
  ASSERT_GE(played.size(), 10 * pattern.size());
  // Byte i must equal pattern[i % 40]: every pass begins at the block's start, with no gap and no
  // partial repeat.
  for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], pattern[i % pattern.size()]) << "byte " << i;
  EXPECT_TRUE(told().empty()) << "a looping block is never done";
}

TEST_F(AudioCaptureTest, StopDropsEverythingAtOnceWithoutBlockDone) {
  // At 8 bytes a millisecond this block lasts one second, so audioStop arrives in the middle of
  // it.
  queue(block(8000, 'a'));  // 1 s
  queue(block(800, 'b'));
  ASSERT_TRUE(waitUntil([&] { return !readFile(capture).empty(); }));
  audioStop();
  EXPECT_FALSE(audioBusy());
  const size_t played = readFile(capture).size();
  EXPECT_LT(played, block(8000, 'a').size()) << "the first block played to its end";
  // Time for sound that should not come: a slow machine can only hide it.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(readFile(capture).size(), played);
  EXPECT_TRUE(told().empty());
  // The output goes on with what is queued next.
  int id = queue(block(80, 'c'));
  ASSERT_TRUE(waitUntil([] { return !told().empty(); }, 2000ms));
  EXPECT_EQ(told()[0].first, id);
  // The new block's bytes follow directly after what was written before the stop.
  EXPECT_EQ(readFile(capture).substr(played), block(80, 'c'));
}

TEST_F(AudioCaptureTest, BlocksAreCutToWholeFrames) {
  // 16-bit mono makes 2-byte frames. "z" holds no whole frame and is refused, and "abc" is cut to
  // "ab".
  ASSERT_TRUE(audioOpen({8000, 1, 16}, recordDone));
  EXPECT_EQ(queue("z"), -1);
  queue("abc");
  ASSERT_TRUE(waitUntil([] { return !told().empty(); }, 2000ms));
  EXPECT_EQ(readFile(capture), "ab");
}

TEST(AudioTest, TheSignalOutputPlaysBesideTheWaveOutput) {
  TempFolder folder;
  ASSERT_TRUE(folder.enter("audio_test"));
  const std::string capture = folder.root + "/played.raw";
  setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
  // Each stream is opened with its own format. Signal output goes to the capture path with
  // ".signal" appended.
  ASSERT_TRUE(audioOpen(AudioStream::Wave, {16000, 1, 16}, nullptr));
  ASSERT_TRUE(audioOpen(AudioStream::Signal, kFormat, nullptr));
  const uint8_t wave[] = {1, 2, 3, 4}, signal[] = {9, 9};
  audioQueue(AudioStream::Wave, wave, sizeof wave, true);
  audioQueue(AudioStream::Signal, signal, sizeof signal, false);
  // At least 8 wave bytes means the looping 4-byte block has played twice.
  ASSERT_TRUE(waitUntil([&] { return readFile(capture + ".signal").size() == 2 && readFile(capture).size() >= 8; }));
  audioStop(AudioStream::Signal);
  EXPECT_TRUE(audioBusy(AudioStream::Wave)) << "stopping the signal output stopped the wave output";
  audioClose(AudioStream::Wave);
  audioClose(AudioStream::Signal);
  unsetenv("OUVINO_AUDIO");
  EXPECT_EQ(readFile(capture + ".signal"), "\x09\x09");
  EXPECT_EQ(readFile(capture).substr(0, 8), "\x01\x02\x03\x04\x01\x02\x03\x04");
  EXPECT_TRUE(folder.leave());
}

// SDL's dummy driver: what a machine without a sound card gets.
TEST(AudioTest, TheDummyDriverPlaysInRealTime) {
  // "dummy" selects SDL's dummy driver, which reports itself as "sdl:dummy".
  setenv("OUVINO_AUDIO", "dummy", 1);
  doneTold.clear();
  started = Clock::now();
  ASSERT_TRUE(audioOpen(kFormat, recordDone));
  EXPECT_EQ(audioBackendName(), "sdl:dummy");
  const std::string bytes(1600, 'd');  // 200 ms
  int id = audioQueue(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false);
  for (auto end = Clock::now() + 3s; told().empty() && Clock::now() < end;) std::this_thread::sleep_for(5ms);
  audioClose();
  unsetenv("OUVINO_AUDIO");
  ASSERT_EQ(told().size(), 1u);
  EXPECT_EQ(told()[0].first, id);
  // The block lasts 200 ms. Finishing in under 100 ms would mean the driver did not pace it in
  // real time.
  EXPECT_GE(told()[0].second, 100) << "the dummy driver took the block faster than real time";
}

TEST(AudioTest, NothingPlaysWhenNoOutputIsWanted) {
  setenv("OUVINO_AUDIO", "none", 1);
  // With "none" nothing opens, so queueing returns -1 and the output never reads as busy.
  EXPECT_FALSE(audioOpen(kFormat, nullptr));
  const uint8_t bytes[] = {1, 2};
  EXPECT_EQ(audioQueue(bytes, sizeof bytes, false), -1);
  EXPECT_FALSE(audioBusy());
  // A 12-bit, 3-channel format is refused.
  EXPECT_FALSE(audioOpen({8000, 3, 12}, nullptr)) << "12-bit sound";
  unsetenv("OUVINO_AUDIO");
}

// A process that installs no device backend (one without the console) has
// no device: whatever OUVINO_AUDIO asks for, only the capture sink opens.
TEST(AudioTest, WithoutADeviceBackendOnlyTheCaptureSinkOpens) {
  audioSetDeviceBackend(nullptr);
  // An empty choice, "sdl" and "dummy" all fail alike without a device backend.
  for (const char* choice : {"", "sdl", "dummy"}) {
    SCOPED_TRACE(choice);
    setenv("OUVINO_AUDIO", choice, 1);
    EXPECT_FALSE(audioOpen(kFormat, nullptr));
    EXPECT_TRUE(audioDeviceNames().empty());
    const uint8_t bytes[] = {1, 2};
    EXPECT_EQ(audioQueue(bytes, sizeof bytes, false), -1);
  }
  TempFolder folder;
  ASSERT_TRUE(folder.enter("audio_test"));
  setenv("OUVINO_AUDIO", ("capture:" + folder.root + "/played.raw").c_str(), 1);
  EXPECT_TRUE(audioOpen(kFormat, nullptr));
  EXPECT_EQ(audioBackendName(), "capture");
  audioClose();
  unsetenv("OUVINO_AUDIO");
  // Puts the SDL device backend back for the tests that run afterwards.
  audioSetDeviceBackend(&sdlAudioDevice);
  EXPECT_TRUE(folder.leave());
}

}  // namespace
