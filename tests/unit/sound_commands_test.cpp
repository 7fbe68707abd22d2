// TOCA, MCI, MENSAGEM and MIDI as scripts use them: the control strings
// TOCA sends (told to a recording handler), the MIDI messages (told to a
// recording output) and the forms that fail, and MENSAGEM's file found in
// any letter case and heard at the capture sink.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "interpreter/store.h"
#include "interpreter/values.h"
#include "platform/media/mci.h"
#include "platform/midi/midi.h"
#include "commands/sound_commands.h"
#include "temp_folder.h"
#include "audio/wave_output.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> mciLog;
int playingAnswers = 0;  // how many "status" answers say "playing"; -1: all

// Logs each control string, answers "" to anything not starting with "status", and to a status
// query answers "playing" while the count lasts: with playingAnswers at 3 the answers run playing,
// playing, playing, stopped, because the post-decrement compares before it counts down.
std::string recordMci(const std::string& command) {
  mciLog.push_back(command);
  if (command.rfind("status", 0) != 0) return "";
  if (playingAnswers < 0) return "playing";
  return playingAnswers-- > 0 ? "playing" : "stopped";
}

class Toca : public testing::Test {
 protected:
  void SetUp() override {
    // The headless console is chosen through the environment before the interpreter is reset, so
    // commands run without a terminal.
    setenv("OUVINO_CONSOLE", "headless", 1);
    resetInterpreter();
    clearKeyBuffer();
    mciLog.clear();
    // Control strings go to the recorder instead of the real interpreter until TearDown passes
    // nullptr back.
    mciUseHandler(recordMci);
  }
  void TearDown() override { mciUseHandler(nullptr); }
};

TEST_F(Toca, WaitsPollingTheModeEvery100msUntilTheFileEnds) {
  // Three "playing" answers and then "stopped" give four status polls; the time bounds hold the
  // waits between polls and catch a wait far longer than the polling needs.
  playingAnswers = 3;
  auto start = Clock::now();
  EXPECT_TRUE(executeLine("toca \"musica.mp3\"", false));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  std::vector<std::string> expected = {"open \"musica.mp3\" alias myfile", "play myfile"};
  for (int i = 0; i < 4; ++i) expected.push_back("status myfile mode");
  expected.push_back("stop myfile");
  expected.push_back("close myfile");
  EXPECT_EQ(mciLog, expected);
  EXPECT_GE(ms, 390);
  EXPECT_LT(ms, 1500);
}

TEST_F(Toca, AKeyEndsALongFileAndIsDiscarded) {
  // Every status answer is "playing", so only a pressed key can end the play.
  playingAnswers = -1;
  pushKey('a');
  pushKey('b');
  EXPECT_TRUE(executeLine("toca \"longa.wav\"", false));
  // The five strings are open, play, one status poll, stop and close: the first key ends the play,
  // and keyPressed then shows that both keys were dropped.
  ASSERT_EQ(mciLog.size(), 5u);
  EXPECT_EQ(mciLog[2], "status myfile mode");
  EXPECT_EQ(mciLog[3], "stop myfile");
  EXPECT_EQ(mciLog[4], "close myfile");
  EXPECT_FALSE(keyPressed());
}

TEST_F(Toca, TheImmediateFormSendsOnlyThePlay) {
  // The trailing "&", with or without a space before it, sends only "play" and the name without
  // its quotes: no open, poll or close.
  EXPECT_TRUE(executeLine("toca \"musica.mp3\" &", false));
  EXPECT_TRUE(executeLine("toca \"c:\\sons\\x.wav\"&", false));
  EXPECT_EQ(mciLog, (std::vector<std::string>{"play musica.mp3", "play c:\\sons\\x.wav"}));
}

TEST_F(Toca, ArgumentsThatAreNotOneValueFail) {
  EXPECT_FALSE(executeLine("toca \"a.mp3\" \"b.mp3\"", false));
  EXPECT_FALSE(executeLine("toca", false));
  EXPECT_FALSE(executeLine("mci \"status x mode\"", false));     // no variable
  EXPECT_FALSE(executeLine("mci $r \"status x\" sobra", false));  // text after the value
  // Each bad form is refused before any control string is sent.
  EXPECT_TRUE(mciLog.empty());
}

TEST_F(Toca, MciStoresTheAnswer) {
  playingAnswers = 1;
  EXPECT_TRUE(executeLine("mci $r \"status myfile mode\"", false));
  std::string_view name = "$r";
  int slot = 0;
  ASSERT_TRUE(readVariable(name, slot));
  EXPECT_EQ(variable(slot), "playing");
  mciUseHandler(nullptr);  // the real interpreter: no CD player here
  // The real interpreter answers "" here, and that answer overwrites the "playing" stored in $r
  // before.
  EXPECT_TRUE(executeLine("mci $r \"status cdaudio mode\"", false));
  EXPECT_EQ(variable(slot), "");
}

// --- MIDI ---------------------------------------------------------------

std::vector<uint32_t> midiSent;
bool midiOpens = true;
bool refuseProgram = false;

// The first callback reports whether the output opens, the second records each message and answers
// whether it was taken, and the third does nothing.
const MidiOutputOps recordingMidi = {
    [] { return midiOpens; },
    [](uint32_t message) {
      midiSent.push_back(message);
      // A status byte from 0xC0 to 0xCF is a program change, and only those are refused when
      // refuseProgram is set.
      return !(refuseProgram && (message & 0xF0) == 0xC0);
    },
    [] {},
};

class Midi : public testing::Test {
 protected:
  void SetUp() override {
    setenv("OUVINO_CONSOLE", "headless", 1);
    resetInterpreter();
    // Each test starts with MIDI not started, so "midi inicia" succeeds once.
    resetMidi();
    midiSent.clear();
    midiOpens = true;
    refuseProgram = false;
    midiUseOutput(&recordingMidi);
  }
  void TearDown() override {
    resetMidi();
    midiUseOutput(nullptr);
  }
};

TEST_F(Midi, FormsTheirStatesAndRanges) {
  struct Case {
    const char* line;
    bool ok;
    std::vector<uint32_t> sent;
  };
  // The rows run in order and share state: notes fail before inicia and after termina. Messages
  // pack status, then note, then velocity from the low byte up: "nl 1 60 100" gives 0x90, 0x3C,
  // 0x64, so 0x643C90, and channel 16 gives status 0x9F.
  const Case cases[] = {
      {"midi nl 1 60 100", false, {}},  // not started
      {"midi termina", false, {}},
      {"midi inicia", true, {255, 63}},
      {"midi inicia", false, {}},  // twice
      {"midi nl 1 60 100", true, {0x643C90}},
      {"MIDI NL16 127 127", true, {0x7F7F9F}},
      {"midi nd 2 60", true, {0x003C91}},
      {"midi tt 1 0", true, {0x0000C0}},
      {"midi tt 10 127", true, {0x007FC9}},
      {"midi nl 17 60 100", false, {}},
      {"midi nl 0 60 100", false, {}},
      {"midi nd 1 128", false, {}},
      {"midi nl 1 60 128", false, {}},
      {"midi tt 1 -1", false, {}},
      {"midi nl 1 60", false, {}},          // a number missing
      {"midi nd 1 60 5", false, {}},        // one too many
      {"midi nl 1 $3C 100", false, {}},     // not decimal
      {"midi nl 1 0x3C 100", false, {}},
      {"midi nl 1 \"6 0\" 100", false, {}},
      {"midi nl", false, {}},
      {"midi xx 1 60", false, {}},
      {"midi", false, {}},
      {"midi termina", true, {}},
      {"midi nd 1 60", false, {}},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so a row is checked against its own messages only.
    midiSent.clear();
    EXPECT_EQ(executeLine(c.line, false), c.ok) << c.line;
    EXPECT_EQ(midiSent, c.sent) << c.line;
  }
}

TEST_F(Midi, NumbersMayComeFromVariables) {
  ASSERT_TRUE(executeLine("midi inicia", false));
  ASSERT_TRUE(executeLine("seja $nota \"64\"", false));
  midiSent.clear();
  // The text "64" in $nota is read as a decimal note: channel 3, note 0x40, velocity 0x5A give
  // 0x5A4092.
  EXPECT_TRUE(executeLine("midi nl 3 $nota 90", false));
  EXPECT_EQ(midiSent, (std::vector<uint32_t>{0x5A4092}));
}

TEST_F(Midi, PaneEndsEveryNoteOfEveryChannel) {
  EXPECT_FALSE(executeLine("midi pane", false));
  ASSERT_TRUE(executeLine("midi inicia", false));
  midiSent.clear();
  EXPECT_TRUE(executeLine("midi pane", false));
  // Pane sends 128 messages per channel, channel by channel and note by note, each with velocity
  // 0, so index 128 opens channel 2 and the last is note 127 on channel 16.
  ASSERT_EQ(midiSent.size(), 16u * 128u);
  EXPECT_EQ(midiSent.front(), 0x90u);
  EXPECT_EQ(midiSent[128], 0x91u);
  EXPECT_EQ(midiSent.back(), 0x7F9Fu);
}

TEST_F(Midi, AnOutputThatDoesNotOpenFailsInicia) {
  midiOpens = false;
  // A refused open leaves MIDI unstarted, so the note that follows fails too.
  EXPECT_FALSE(executeLine("midi inicia", false));
  EXPECT_FALSE(midiStarted());
  EXPECT_FALSE(executeLine("midi nl 1 60 100", false));
}

TEST_F(Midi, ARefusedProgramChangeIsWrittenAndTheLineGoesOn) {
  ASSERT_TRUE(executeLine("midi inicia", false));
  refuseProgram = true;
  EXPECT_TRUE(executeLine("midi tt 10 5", false));
  // The refused program change is still sent, as 0x05C9, and its error is looked for on all 25
  // screen rows.
  EXPECT_EQ(midiSent.back(), 0x05C9u);
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += readScreenRow(row);
  EXPECT_NE(screen.find("erro em ProgramChange"), std::string::npos);
}

// --- MENSAGEM -------------------------------------------------------------

class Mensagem : public testing::Test {
 protected:
  TempFolder folder;
  std::string capture;
  void SetUp() override {
    ASSERT_TRUE(folder.enter("mensagem"));
    // The capture file sits inside the temporary folder, and OUVINO_AUDIO sends the wave output
    // there.
    capture = folder.root + "/played.raw";
    setenv("OUVINO_CONSOLE", "headless", 1);
    setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
    resetInterpreter();
    waveSetNoWait(false);
  }
  void TearDown() override {
    // The output is closed before the environment variable goes and the folder is left.
    waveClose();
    unsetenv("OUVINO_AUDIO");
    EXPECT_TRUE(folder.leave());
  }
};

// Writes value little-endian in the given number of bytes: le(11025, 4) gives 0x11, 0x2B, 0, 0.
std::string le(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// 8-bit mono at 11025 Hz, the recordings' form.
std::string waveFile(const std::string& samples) {
  // The format body holds format 1, one channel, the rate, a byte rate equal to the rate (one byte
  // a frame), block align 1 and 8 bits.
  std::string format = le(1, 2) + le(1, 2) + le(11025, 4) + le(11025, 4) + le(1, 2) + le(8, 2);
  std::string chunks = "fmt " + le(16, 4) + format + "data" + le(uint32_t(samples.size()), 4) + samples;
  // The RIFF size counts the chunks plus the four bytes of "WAVE".
  return "RIFF" + le(uint32_t(chunks.size() + 4), 4) + "WAVE" + chunks;
}

TEST_F(Mensagem, TheNameIsUpperCasedAndFoundInAnyCase) {
  std::string samples(1100, '\x20');
  writeFile("ola.wav", waveFile(samples));
  mkdir("sons", 0777);
  std::string other(550, '\xE0');
  writeFile("sons/Fim.wav", waveFile(other));
  // (The wave output ends every sound on its middle value.)
  EXPECT_TRUE(executeLine("mensagem \"ola\"", false));
  std::string played = readFile(capture);
  EXPECT_EQ(played.size(), samples.size());
  // Only the first 1000 samples are compared, since the end of the sound is bent toward the middle
  // value.
  EXPECT_EQ(played.substr(0, 1000), samples.substr(0, 1000));
  // The lower-case name with a backslash still finds sons/Fim.wav, and its sound is added to the
  // same capture after the first.
  EXPECT_TRUE(executeLine("mensagem \"sons\\fim.wav\"", false));  // no second ".WAV"
  played = readFile(capture);
  EXPECT_EQ(played.size(), samples.size() + other.size());
  EXPECT_EQ(played.substr(samples.size(), 500), other.substr(0, 500));
  // A missing file still succeeds, playing nothing; only a missing argument fails.
  EXPECT_TRUE(executeLine("mensagem \"nenhuma\"", false));  // a missing message is silence
  EXPECT_FALSE(executeLine("mensagem", false));
}

}  // namespace
