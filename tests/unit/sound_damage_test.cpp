// Damaged sound and MIDI files: thousands of seeded mutations of real
// files (bytes changed, files cut) go through the decoder and the MIDI
// timing reader, which must end every one without a crash or an endless
// read; and the player keeps its answers sane for whatever a decoder
// claims (any rate, channel count or length).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/media/media.h"
#include "platform/midi/midi_internal.h"
#include "temp_folder.h"

namespace {

std::string mutate(const std::string& bytes, std::mt19937& random) {
  std::string out = bytes;
  int changes = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < changes && !out.empty(); ++i) out[random() % out.size()] = static_cast<char>(random());
  if (random() % 3 == 0 && !out.empty()) out.resize(random() % out.size());
  return out;
}

// Reads the whole file, seeks to its middle and reads on: false when a
// read never ends.
bool decodeAll(const std::string& file) {
  MediaInfo info;
  const MediaDecoderOps& sndfile = *sndfileDecoder();
  void* handle = sndfile.open(file, info);
  if (!handle) return true;
  std::vector<float> buffer(static_cast<size_t>(1024) * info.channels);
  int64_t total = 0;
  for (int64_t got = 1; got > 0 && total <= info.frames + 1024;) total += got = sndfile.read(handle, buffer.data(), 1024);
  bool ended = total <= info.frames + 1024;
  if (sndfile.seek(handle, info.frames / 2)) sndfile.read(handle, buffer.data(), 1024);
  sndfile.close(handle);
  return ended;
}

TEST(SoundDamage, MutatedFilesDecodeOrAreRefused) {
  TempFolder folder;
  ASSERT_TRUE(folder.enter("sound_damage"));
  const std::pair<const char*, const char*> formats[] = {
      {"wav", ""}, {"flac", "-c:a flac"}, {"ogg", "-c:a libvorbis"}, {"mp3", "-c:a libmp3lame"}};
  std::mt19937 random(20);
  for (const auto& [ext, codec] : formats) {
    std::string name = std::string("som.") + ext;
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i 'sine=frequency=500:sample_rate=8000:duration=0.3' " +
                           std::string(codec) + " " + name).c_str()), 0);
    std::string original = readFile(name);
    ASSERT_TRUE(decodeAll(name));
    for (int i = 0; i < 150; ++i) {
      writeFile("mutante", mutate(original, random));
      ASSERT_TRUE(decodeAll("mutante")) << ext << " mutant " << i;
    }
  }
  EXPECT_TRUE(folder.leave());
}

TEST(SoundDamage, MutatedMidiFilesGiveTimingOrAreRefused) {
  TempFolder folder;
  ASSERT_TRUE(folder.enter("midi_damage"));
  // Two tracks: a tempo change to 60 a minute after one quarter, and notes.
  std::string tempo = std::string("\x00\xFF\x51\x03\x07\xA1\x20\x83\x60\xFF\x51\x03\x0F\x42\x40\x00\xFF\x2F\x00", 19);
  std::string notes = std::string("\x00\x90\x3C\x64\x87\x40\x3C\x00\x00\xC0\x05\x00\x90\x3E\x64\x83\x60\x80\x3E\x00\x00\xFF\x2F\x00", 24);
  auto chunk = [](const std::string& body) {
    return std::string("MTrk") + std::string{0, 0, 0, static_cast<char>(body.size())} + body;
  };
  std::string original = std::string("MThd\x00\x00\x00\x06\x00\x01\x00\x02\x01\xE0", 14) + chunk(tempo) + chunk(notes);
  writeFile("tempo.mid", original);
  MidiTiming timing;
  ASSERT_TRUE(readMidiTiming("tempo.mid", timing));
  EXPECT_EQ(timing.lastTick, 1440);  // 960 ticks of C4 with running status, then 480 of D4
  EXPECT_EQ(midiTicksToMs(timing, 480), 500);
  EXPECT_EQ(midiTicksToMs(timing, 1440), 500 + 2000);  // a second a quarter after the change
  EXPECT_EQ(midiMsToTicks(timing, 1500), 960);
  std::mt19937 random(7);
  for (int i = 0; i < 1000; ++i) {
    writeFile("mutante.mid", mutate(original, random));
    if (!readMidiTiming("mutante.mid", timing)) continue;
    int64_t end = midiTicksToMs(timing, timing.lastTick);
    EXPECT_GE(end, 0) << i;
    EXPECT_LE(midiMsToTicks(timing, end), timing.lastTick) << i;
  }
  writeFile("vazio.mid", "");
  EXPECT_FALSE(readMidiTiming("vazio.mid", timing));
  EXPECT_FALSE(readMidiTiming("nenhum.mid", timing));
  EXPECT_TRUE(folder.leave());
}

// A decoder that claims what a damaged header may claim and gives silence.
MediaInfo claimed;
int64_t given = 0;
const MediaDecoderOps claimingDecoder = {
    [](const std::string&, MediaInfo& info) -> void* { return given = 0, info = claimed, &given; },
    [](void*, float* frames, int64_t count) -> int64_t {
      int64_t n = std::min<int64_t>(count, 4000 - given);  // 4000 frames whatever was claimed
      std::fill(frames, frames + n * claimed.channels, 0.0f);
      given += n;
      return n;
    },
    [](void*, int64_t frame) { return given = std::min<int64_t>(frame, 4000), true; },
    [](void*) {},
};

TEST(SoundDamage, ThePlayerTakesAnyClaimedFormat) {
  setenv("OUVINO_AUDIO", "dummy", 1);
  mediaReset();
  mediaUseDecoder(&claimingDecoder);
  const MediaInfo claims[] = {{1, 1, 4000}, {2000000000, 7, INT64_MAX / 2}, {44100, 64, 4000}, {8000, 2, 100}};
  for (const MediaInfo& c : claims) {
    SCOPED_TRACE(c.rate);
    claimed = c;
    int player = mediaOpen("qualquer");
    ASSERT_GE(player, 0);
    EXPECT_GE(mediaLengthMs(player), 0);
    EXPECT_TRUE(mediaPlay(player, 99999999999, -1));  // from past the end: the end
    EXPECT_TRUE(mediaSeek(player, 99999999999));
    EXPECT_EQ(mediaPositionMs(player), std::min<int64_t>(99999999999, mediaLengthMs(player)));
    EXPECT_TRUE(mediaPlay(player, 0, -1));
    EXPECT_TRUE(mediaPause(player));
    EXPECT_GE(mediaPositionMs(player), 0);
    mediaClose(player);
  }
  mediaUseDecoder(nullptr);
  mediaReset();
  unsetenv("OUVINO_AUDIO");
}

}  // namespace
