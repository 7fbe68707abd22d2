// Real sound through the media control strings and the MIDI synthesizer,
// heard at the capture sink: WAV, FLAC, Ogg and MP3 files made by ffmpeg
// play for their length with their content, pause, resume, seek and
// position answer, two files mix, damaged files answer as no sound, and a
// MIDI note or file sounds at its pitch.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console/backend.h"
#include "console/keys.h"
#include "interpreter/store.h"
#include "platform/media/mci.h"
#include "platform/media/media.h"
#include "platform/midi/midi.h"
#include "commands/sound_commands.h"
#include "temp_folder.h"
#include "../helpers/wait_until.h"

namespace {

constexpr int kRate = 22050;
// 200 Hz rising to 800 Hz in a second: a sound that matches itself at one
// alignment only.
const char* const kSweep = "aevalsrc=0.5*sin(2*PI*(200*t+300*t*t)):s=22050:d=";

bool shell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

bool makeSound(const std::string& source, const std::string& file, const std::string& codec) {
  return shell("ffmpeg -v error -y -f lavfi -i '" + source + "' -ac 1 " + codec + " " + file);
}

std::vector<double> samples16(const std::string& bytes, int channels = 1, int channel = 0) {
  std::vector<double> out;
  size_t frame = 2 * static_cast<size_t>(channels);
  for (size_t i = 2 * channel; i + 1 < bytes.size(); i += frame)
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return out;
}

// The best normalized correlation of a against b shifted by up to maxLag.
double correlation(const std::vector<double>& a, const std::vector<double>& b, int maxLag) {
  double best = 0;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      long j = static_cast<long>(i) + lag;
      if (j < 0 || j >= static_cast<long>(a.size())) continue;
      ab += a[j] * b[i], aa += a[j] * a[j], bb += b[i] * b[i];
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

// The power of one frequency in x (Goertzel).
double power(const std::vector<double>& x, int rate, double frequency) {
  double w = 2 * M_PI * frequency / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
  for (double v : x) {
    double s0 = v + c * s1 - s2;
    s2 = s1, s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The strongest frequency between low and high, in 0.5 Hz steps, and its power.
std::pair<double, double> peak(const std::vector<double>& x, int rate, double low, double high) {
  std::pair<double, double> best{0, -1};
  for (double f = low; f <= high; f += 0.5) best = std::max(best, {f, power(x, rate, f)}, [](auto a, auto b) { return a.second < b.second; });
  return best;
}

std::string mci(const std::string& command) { return mciCommand(command); }

// Waits while the alias plays; false after timeoutMs.
bool waitStopped(const std::string& alias, int timeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (mci("status " + alias + " mode") != "playing") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class SoundPlayback : public testing::Test {
 protected:
  TempFolder folder;
  std::string capture;
  void SetUp() override {
    ASSERT_TRUE(folder.enter("sound_playback"));
    captureTo("played");
  }
  void TearDown() override {
    mci("close all");
    mediaReset();
    unsetenv("OUVINO_AUDIO");
    EXPECT_TRUE(folder.leave());
  }
  // The outputs open anew on this capture file.
  void captureTo(const std::string& name) {
    capture = folder.root + "/" + name;
    setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
    mediaReset();
  }
  std::vector<double> heard() { return samples16(readFile(capture + ".media")); }
  std::vector<double> reference(const std::string& source) {
    EXPECT_TRUE(shell("ffmpeg -v error -y -f lavfi -i '" + source + "' -ac 1 -f s16le ref.raw"));
    return samples16(readFile("ref.raw"));
  }
};

TEST_F(SoundPlayback, EveryFormatPlaysForItsLengthWithItsContent) {
  std::string sweep = std::string(kSweep) + "1";
  std::vector<double> source = reference(sweep);
  const std::pair<const char*, const char*> formats[] = {
      {"wav", "-c:a pcm_s16le"}, {"flac", "-c:a flac"}, {"ogg", "-c:a libvorbis -q:a 5"}, {"mp3", "-c:a libmp3lame -b:a 96k"}};
  for (const auto& [ext, codec] : formats) {
    SCOPED_TRACE(ext);
    std::string file = std::string("sweep.") + ext;
    ASSERT_TRUE(makeSound(sweep, file, codec));
    captureTo(ext);
    EXPECT_NE(mci("open " + file + " alias som"), "");
    EXPECT_NEAR(std::stoi("0" + mci("status som length")), 1000, 50);
    EXPECT_EQ(mci("play som"), "");
    EXPECT_EQ(mci("status som mode"), "playing");
    ASSERT_TRUE(waitStopped("som", 3000));
    EXPECT_EQ(mci("status som mode"), "stopped");
    std::vector<double> played = heard();
    EXPECT_NEAR(played.size() * 1000.0 / kRate, 1000, 50);
    EXPECT_GT(correlation(played, source, kRate / 20), 0.9);
    mci("close som");
  }
}

TEST_F(SoundPlayback, PauseResumeSeekAndPosition) {
  std::string sweep = std::string(kSweep) + "2";
  ASSERT_TRUE(makeSound(sweep, "longo.wav", ""));
  std::vector<double> source = reference(sweep);
  EXPECT_NE(mci("open \"longo.wav\" type waveaudio alias Longo"), "");
  EXPECT_EQ(mci("status longo time format"), "milliseconds");
  EXPECT_EQ(mci("status longo ready"), "true");
  EXPECT_EQ(mci("status longo position"), "0");
  mci("play longo");
  ASSERT_TRUE(waitUntil([&] { return heard().size() >= kRate * 4 / 10; })) << "nothing played";
  mci("pause longo");
  EXPECT_EQ(mci("status longo mode"), "paused");
  int paused = std::stoi(mci("status longo position"));
  EXPECT_GE(paused, 370) << "400 ms were heard before the pause";
  EXPECT_LT(paused, 2000);
  // Time for what was under way to land, and then for sound that should not
  // come: a slow machine can only hide it.
  sleepMs(50);
  size_t before = heard().size();
  sleepMs(300);
  EXPECT_EQ(heard().size(), before) << "nothing plays while paused";
  EXPECT_NEAR(before * 1000.0 / kRate, paused, 30) << "what was heard is the position";
  EXPECT_EQ(std::stoi(mci("status longo position")), paused);
  mci("resume longo");
  EXPECT_EQ(mci("status longo mode"), "playing");
  sleepMs(200);
  mci("seek longo to 1500");
  EXPECT_EQ(mci("status longo mode"), "stopped");
  EXPECT_EQ(mci("status longo position"), "1500");
  size_t beforeEnd = heard().size();
  mci("play longo");
  ASSERT_TRUE(waitStopped("longo", 2000));
  EXPECT_EQ(mci("status longo position"), "2000");
  std::vector<double> played = heard();
  std::vector<double> tail(played.begin() + static_cast<long>(beforeEnd), played.end());
  EXPECT_NEAR(tail.size() * 1000.0 / kRate, 500, 30);
  std::vector<double> sourceTail(source.begin() + kRate * 3 / 2, source.end());
  EXPECT_GT(correlation(tail, sourceTail, 200), 0.95) << "the seek lands where it says";
  mci("seek longo to end");
  EXPECT_EQ(mci("status longo position"), "2000");
  mci("seek longo to start");
  EXPECT_EQ(mci("status longo position"), "0");
  mci("play longo from 1800 to 1900 wait");
  EXPECT_EQ(mci("status longo position"), "1900");
}

TEST_F(SoundPlayback, TwoFilesPlayAtOnce) {
  std::string sweep = std::string(kSweep) + "1";
  std::string tone = "sine=frequency=1000:sample_rate=22050:duration=1";
  ASSERT_TRUE(makeSound(sweep, "a.wav", ""));
  ASSERT_TRUE(makeSound(tone, "b.flac", "-c:a flac"));
  std::vector<double> a = reference(sweep), b = reference(tone);
  mci("open a.wav alias a");
  mci("open b.flac alias b");
  mci("play a");
  mci("play b");
  ASSERT_TRUE(waitStopped("a", 3000));
  ASSERT_TRUE(waitStopped("b", 3000));
  std::vector<double> played = heard();
  EXPECT_NEAR(played.size() * 1000.0 / kRate, 1000, 120);
  std::vector<double> sum(a.size());
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) sum[i] = a[i] + b[i];
  EXPECT_GT(correlation(played, sum, kRate / 10), 0.85);
}

TEST_F(SoundPlayback, AFileNamePlaysUnderItsOwnAlias) {
  ASSERT_TRUE(makeSound(std::string(kSweep) + "0.3", "curto.ogg", "-c:a libvorbis"));
  EXPECT_EQ(mci("play curto.ogg"), "");
  EXPECT_EQ(mci("status curto.ogg mode"), "playing");
  ASSERT_TRUE(waitStopped("curto.ogg", 2000));
  EXPECT_EQ(mci("status curto.ogg mode"), "") << "closed once played";
  EXPECT_NEAR(heard().size() * 1000.0 / kRate, 300, 50);
  ASSERT_EQ(std::rename("curto.ogg", "meu curto.ogg"), 0);
  EXPECT_EQ(mci("play meu curto.ogg"), "");  // as TOCA's immediate form sends it
  EXPECT_EQ(mci("status \"meu curto.ogg\" mode"), "playing");
  ASSERT_TRUE(waitStopped("\"meu curto.ogg\"", 2000));
  EXPECT_NEAR(heard().size() * 1000.0 / kRate, 600, 60);
}

TEST_F(SoundPlayback, WhatIsNoSoundAnswersEmptyAndNeverCrashes) {
  ASSERT_TRUE(makeSound(std::string(kSweep) + "1", "inteiro.wav", ""));
  ASSERT_TRUE(makeSound(std::string(kSweep) + "1", "inteiro.mp3", "-c:a libmp3lame"));
  std::string wav = readFile("inteiro.wav"), mp3 = readFile("inteiro.mp3");
  writeFile("metade.wav", wav.substr(0, wav.size() / 2));
  writeFile("metade.mp3", mp3.substr(0, mp3.size() / 2));
  writeFile("texto.wav", "isto nao e som\r\n");
  writeFile("vazio.mp3", "");
  writeFile("cabecalho.wav", wav.substr(0, 30));
  for (const char* file : {"texto.wav", "vazio.mp3", "cabecalho.wav", "nenhum.wav"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(mci(std::string("open ") + file + " alias x"), "");
    EXPECT_EQ(mci("play x"), "");
    EXPECT_EQ(mci("status x mode"), "");
    EXPECT_EQ(mci(std::string("play ") + file), "");
  }
  for (const char* file : {"metade.wav", "metade.mp3"}) {  // what is there plays
    SCOPED_TRACE(file);
    EXPECT_NE(mci(std::string("open ") + file + " alias x"), "");
    mci("play x");
    ASSERT_TRUE(waitStopped("x", 3000));
    EXPECT_EQ(mci("status x mode"), "stopped");
    EXPECT_LE(std::stoi(mci("status x position")), 600);
    mci("close x");
  }
  for (const char* command : {"status cdaudio mode", "open cdaudio", "open x.wav type cdaudio alias c", "ejeta x",
                              "status", "play", "seek x to", "close nada", ""})
    EXPECT_EQ(mci(command), "") << command;
}

// A console with nothing to show whose keyboard "presses" a key once the
// time set has come.
std::chrono::steady_clock::time_point keyAt;

const ConsoleBackend timedKeyBackend = [] {
  ConsoleBackend b{};
  b.name = "timed key";
  b.pump = [] {
    if (std::chrono::steady_clock::now() < keyAt) return;
    keyAt = std::chrono::steady_clock::time_point::max();
    pushKey('x');
  };
  b.inputEnded = [] { return false; };
  return b;
}();

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(SoundPlayback, TocaPlaysAFileToItsEndOrUntilAKey) {
  ASSERT_TRUE(makeSound(std::string(kSweep) + "0.5", "curto.mp3", "-c:a libmp3lame"));
  ASSERT_TRUE(makeSound(std::string(kSweep) + "5", "longo.flac", "-c:a flac"));
  resetInterpreter();
  consoleSetBackend(&timedKeyBackend);
  clearKeyBuffer();
  keyAt = std::chrono::steady_clock::time_point::max();
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(executeLine("toca \"CURTO.MP3\"", false));  // found in any letter case
  EXPECT_GE(msSince(start), 480);  // to its end, polled every 100 ms
  EXPECT_NEAR(heard().size() * 1000.0 / kRate, 500, 50) << "the whole file, once";
  size_t before = heard().size();
  keyAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  EXPECT_TRUE(executeLine("toca \"longo.flac\"", false));
  size_t atReturn = heard().size();
  EXPECT_LT((atReturn - before) * 1000.0 / kRate, 4000) << "the key ends it (the file lasts 5 s)";
  EXPECT_FALSE(keyPressed()) << "and is not kept";
  EXPECT_EQ(mci("status myfile mode"), "") << "closed";
  // Time for a sound still playing to show; a slow machine only shows less.
  sleepMs(200);
  EXPECT_LT((heard().size() - atReturn) * 1000.0 / kRate, 50) << "nothing plays once TOCA has returned";
}

// After a seek to the end, on files whose length is no whole number of
// milliseconds, the position is the length.
TEST_F(SoundPlayback, TheEndIsTheLength) {
  const std::pair<const char*, const char*> files[] = {
      {"fim.wav", ""}, {"fim.flac", "-c:a flac"}, {"fim.ogg", "-c:a libvorbis"}, {"fim.mp3", "-c:a libmp3lame"}};
  for (const auto& [file, codec] : files) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(makeSound(std::string(kSweep) + "0.3337", file, codec));  // 7358 frames: 333.7 ms
    EXPECT_NE(mci(std::string("open ") + file + " alias fim"), "");
    mci("seek fim to end");
    EXPECT_EQ(mci("status fim position"), mci("status fim length"));
    mci("seek fim to " + mci("status fim length"));
    EXPECT_EQ(mci("status fim position"), mci("status fim length"));
    mci("close fim");
  }
}

// An Ogg cut short keeps no true frame count (libsndfile reads it as the
// largest count there is): its length is what ffmpeg can decode of it, at
// cuts inside and between its pages.
TEST_F(SoundPlayback, ACutOggIsAsLongAsWhatDecodes) {
  ASSERT_TRUE(makeSound("anoisesrc=d=2:r=22050:a=0.3", "inteiro.ogg", "-c:a libvorbis -page_duration 50000"));
  std::string ogg = readFile("inteiro.ogg");
  int withSound = 0;
  for (int percent : {30, 50, 77}) {
    SCOPED_TRACE(percent);
    writeFile("cortado.ogg", ogg.substr(0, ogg.size() * percent / 100));
    shell("ffmpeg -v quiet -y -i cortado.ogg -ac 1 -f s16le decodificado.raw");  // ends in an error: the cut
    int64_t decodedMs = int64_t(readFile("decodificado.raw").size() / 2) * 1000 / kRate;
    EXPECT_NE(mci("open cortado.ogg alias c"), "");
    EXPECT_EQ(mci("status c length"), std::to_string(decodedMs));
    mci("close c");
    withSound += decodedMs > 0;
  }
  EXPECT_EQ(withSound, 3) << "every cut keeps some sound";
}

// A WAV whose header says 1 sample a second lasts twelve hours: a key ends
// its "play ... wait" (and is not kept), as it ends TOCA.
TEST_F(SoundPlayback, AKeyEndsAPlayThatWaits) {
  std::string wav = "RIFF";
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wav += static_cast<char>(v >> (8 * i)); };
  auto put16 = [&](uint16_t v) { wav += static_cast<char>(v & 0xFF), wav += static_cast<char>(v >> 8); };
  const uint32_t frames = 43200;
  put32(36 + frames * 2);
  wav += "WAVEfmt ";
  put32(16), put16(1), put16(1), put32(1), put32(2), put16(2), put16(16);
  wav += "data";
  put32(frames * 2);
  wav += std::string(frames * 2, '\0');
  writeFile("lento.wav", wav);
  EXPECT_NE(mci("open lento.wav alias lento"), "");
  EXPECT_EQ(mci("status lento length"), "43200000");
  consoleSetBackend(&timedKeyBackend);
  clearKeyBuffer();
  keyAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  auto start = std::chrono::steady_clock::now();
  mci("play lento wait");
  EXPECT_LT(msSince(start), 5000) << "the key ends the wait";
  EXPECT_EQ(mci("status lento mode"), "stopped");
  EXPECT_FALSE(keyPressed()) << "and is not kept";
}

// --- MIDI through the synthesizer ----------------------------------------------

class SynthPlayback : public SoundPlayback {
 protected:
  void SetUp() override {
    SoundPlayback::SetUp();
    setenv("OUVINO_CONSOLE", "headless", 1);
    resetInterpreter();
    resetMidi();
  }
  void TearDown() override {
    resetMidi();
    unsetenv("OUVINO_SOUNDFONT");
    SoundPlayback::TearDown();
  }
  // The loudest half second of the left channel of what the synthesizer played.
  std::vector<double> loudest() {
    std::vector<double> left = samples16(readFile(capture + ".midi"), 2, 0);
    size_t window = 22050, best = 0;
    double bestEnergy = -1;
    for (size_t at = 0; at + window <= left.size(); at += 2205) {
      double energy = 0;
      for (size_t i = at; i < at + window; ++i) energy += left[i] * left[i];
      if (energy > bestEnergy) bestEnergy = energy, best = at;
    }
    return std::vector<double>(left.begin() + static_cast<long>(best),
                               left.begin() + static_cast<long>(std::min(left.size(), best + window)));
  }
};

// A piano's second harmonic may be its strongest: the note's own peak must
// be there and strong, and nothing an octave below.
TEST_F(SynthPlayback, ANoteSoundsAtItsPitch) {
  ASSERT_TRUE(executeLine("midi inicia", false));
  ASSERT_TRUE(executeLine("midi nl 1 60 120", false));
  sleepMs(700);
  ASSERT_TRUE(executeLine("midi nd 1 60", false));
  ASSERT_TRUE(executeLine("midi termina", false));
  std::vector<double> note = loudest();
  ASSERT_GE(note.size(), 20000u);
  auto [strongest, most] = peak(note, 44100, 100, 1000);
  auto [frequency, strength] = peak(note, 44100, 250, 275);
  EXPECT_NEAR(frequency, 261.6, 2.0) << "strongest at " << strongest;
  EXPECT_GT(strength, most / 20);
  EXPECT_LT(peak(note, 44100, 120, 140).second, strength / 20);
}

TEST_F(SynthPlayback, AMidiFilePlaysAsASequencer) {
  // Format 0, 480 ticks a quarter, 120 a minute: C5 for 480 ticks (500 ms).
  std::string track = std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7) + std::string("\x00\xC0\x00", 3) +
                      std::string("\x00\x90\x48\x64", 4) + std::string("\x83\x60\x80\x48\x00", 5) +
                      std::string("\x00\xFF\x2F\x00", 4);
  std::string header = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14);
  std::string length = {0, 0, 0, static_cast<char>(track.size())};
  writeFile("nota.mid", header + "MTrk" + length + track);
  EXPECT_NE(mci("open nota.mid alias seq"), "");
  EXPECT_EQ(mci("status seq length"), "500");
  mci("play seq");
  EXPECT_EQ(mci("status seq mode"), "playing");
  ASSERT_TRUE(waitStopped("seq", 3000));
  EXPECT_EQ(mci("status seq position"), "500");
  auto start = std::chrono::steady_clock::now();
  mci("play seq from 100 to 300 wait");
  EXPECT_GE(msSince(start), 150);
  EXPECT_LT(msSince(start), 3000);  // not a time-out's wait
  EXPECT_EQ(mci("status seq mode"), "stopped");
  EXPECT_EQ(mci("status seq position"), "300");
  mci("close seq");
  EXPECT_NEAR(peak(loudest(), 44100, 100, 1000).first, 523.25, 3.0);
}

// Players are made and dropped while the synthesizer renders: plays,
// stops and closes in quick turns, as a script's loop may ask, leave the
// renderer a sound list of players to walk.
TEST_F(SynthPlayback, QuickPlaysAndStopsWhileRendering) {
  std::string track = std::string("\x00\xC0\x00", 3) + std::string("\x00\x90\x48\x64", 4) +
                      std::string("\x83\x60\x80\x48\x00", 5) + std::string("\x00\xFF\x2F\x00", 4);
  std::string header = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14);
  std::string length = {0, 0, 0, static_cast<char>(track.size())};
  writeFile("curta.mid", header + "MTrk" + length + track);
  ASSERT_NE(mci("open curta.mid alias a"), "");
  for (int turn = 0; turn < 300; ++turn) {
    mci("play a from 0");
    // A block rendered (and so the players' list walked) before the stop.
    size_t before = readFile(capture + ".midi").size();
    ASSERT_TRUE(waitUntil([&] { return readFile(capture + ".midi").size() > before; }));
    if (turn % 3 == 0) mci("pause a");
    mci("stop a");
  }
  EXPECT_EQ(mci("status a mode"), "stopped");
  mci("close a");
}

TEST_F(SynthPlayback, AMissingSoundfontFailsIniciaCleanly) {
  setenv("OUVINO_SOUNDFONT", (folder.root + "/nenhum.sf2").c_str(), 1);
  EXPECT_FALSE(executeLine("midi inicia", false));
  EXPECT_FALSE(executeLine("midi nl 1 60 100", false));
  writeFile("falso.sf2", "RIFF nada");
  setenv("OUVINO_SOUNDFONT", (folder.root + "/falso.sf2").c_str(), 1);
  EXPECT_FALSE(executeLine("midi inicia", false));
  unsetenv("OUVINO_SOUNDFONT");
  EXPECT_TRUE(executeLine("midi inicia", false));
}

}  // namespace
