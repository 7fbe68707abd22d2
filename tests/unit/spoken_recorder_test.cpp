// The recorder as a blind user meets it: run on a terminal with the built
// voice and its sound going to the capture sink, each question must be
// heard (sound of a plausible length), typed answers are echoed, and a key
// typed while it speaks silences it at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "../helpers/pty_session.h"
#include "../helpers/sounding.h"
#include "temp_folder.h"

namespace {

constexpr double kRate = 11025;  // the recordings' samples per second, one byte each

class SpokenRecorder : public ::testing::Test {
 protected:
  TempFolder dir;
  std::string capture;
  PtySession session;

  void SetUp() override {
    ASSERT_TRUE(dir.enter("spoken_recorder"));
    ASSERT_EQ(mkdir((dir.root + "/config").c_str(), 0700), 0);
    capture = dir.root + "/audio.raw";
    std::vector<std::string> env = {"OUVINO_CONSOLE=terminal", "OUVINO_AUDIO=capture:" + capture,
                                    std::string("OUVINO_DRIVE_C=") + DATA_ROOT,
                                    "XDG_CONFIG_HOME=" + dir.root + "/config",
                                    "OUVINO_SPEECH_LOG=" + dir.root + "/speech.log", "OUVINO_SPEECH_LOG_DETAIL=1"};
    ASSERT_TRUE(ptyStart(session, {FITAGRAV_BINARY}, env, dir.root));
    ASSERT_TRUE(captureWaitGrowth(session, capture, 0, 10000)) << "no sound at all";
  }
  void TearDown() override {
    ptyStop(session);
    if (HasFailure()) std::cout << "speech log:\n" << readFile(dir.root + "/speech.log");
    EXPECT_TRUE(dir.leave());
  }

  // What sounds until the program falls silent: its length in seconds,
  // after checking that it is speech rather than silence.
  double heardUntilSilent(size_t from) {
    size_t to = captureWaitQuiet(session, capture, 600, 30000);
    std::vector<unsigned char> heard = captureBytes(capture, from, to);
    EXPECT_GT(soundingShare(heard), 0.4) << "mostly silence";
    return double(heard.size()) / kRate;
  }

  // Types an answer (each character is echoed), waits for the echo, then Enter.
  size_t answer(const std::string& text) {
    for (char c : text) {
      ptyType(session, std::string(1, c));
      // A typist's pace; a slower one changes nothing heard.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    size_t echoed = captureWaitQuiet(session, capture, 600, 20000);
    ptyType(session, "\r");
    EXPECT_TRUE(captureWaitGrowth(session, capture, echoed, 10000)) << "no question after " << text;
    return echoed;
  }
};

// The title and the first question come one after the other; the other
// three each follow an answer.  Their lengths are those of the texts said
// slowly enough to follow, far from a click or a whole minute.
TEST_F(SpokenRecorder, EveryQuestionIsHeard) {
  double first = heardUntilSilent(0);
  EXPECT_GT(first, 3.0) << "title and first question";
  EXPECT_LT(first, 20.0);
  const char* answers[] = {"23:59:58", "23:59:59", "http://127.0.0.1/x"};
  for (const char* text : answers) {
    double question = heardUntilSilent(answer(text));
    EXPECT_GT(question, 1.0) << "after " << text;
    EXPECT_LT(question, 15.0) << "after " << text;
  }
}

// A key cuts the title (already heard: SetUp waits for it) and stays for
// the answer: the first question is not said at all, and the key is no
// typed character (Ctrl+A), so nothing is echoed either.  Uncut, the title
// and the question go on for seconds; how soon the key silences the voice
// is measured by key_silence_bench.
TEST_F(SpokenRecorder, AKeyCutsSpeechAtOnce) {
  ptyType(session, "\x01");
  size_t before = captureSize(capture);
  size_t after = captureWaitQuiet(session, capture, 1500, 10000);
  EXPECT_LT(double(after - before) / kRate, 1.0) << "sound went on after the key";
}

// With the Portuguese engine configured (TIPOSAPI 3) the title and the
// first question are its speech: 16-bit samples at 16000 Hz from the
// synthesizer beside the program, a few seconds long.
TEST(SpokenRecorderWithBrisa, TheQuestionsAreTheEnginesSpeech) {
  TempFolder dir;
  ASSERT_TRUE(dir.enter("spoken_recorder_brisa"));
  ASSERT_EQ(mkdir((dir.root + "/Ouvino").c_str(), 0700), 0);
  writeFile(dir.root + "/Ouvino/Ouvino.ini", "[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=3\nVELOCIDADE=3\n");
  std::string capture = dir.root + "/audio.raw";
  std::vector<std::string> env = {"OUVINO_CONSOLE=terminal", "OUVINO_AUDIO=capture:" + capture,
                                  std::string("OUVINO_DRIVE_C=") + DATA_ROOT, "XDG_CONFIG_HOME=" + dir.root,
                                  "OUVINO_SPEECH_LOG=" + dir.root + "/speech.log", "OUVINO_SPEECH_LOG_DETAIL=1"};
  PtySession session;
  ASSERT_TRUE(ptyStart(session, {FITAGRAV_BINARY}, env, dir.root));
  ASSERT_TRUE(captureWaitGrowth(session, capture, 0, 10000)) << "no sound at all";
  size_t heard = captureWaitQuiet(session, capture, 600, 30000);
  ptyStop(session);
  std::vector<unsigned char> bytes = captureBytes(capture, 0, heard);
  double seconds = soundingSeconds(bytes, 0, 16000);
  EXPECT_GT(seconds, 2.0) << "title and first question";
  EXPECT_LT(seconds, 15.0);
  std::string log = readFile(dir.root + "/speech.log");
  EXPECT_NE(log.find("speak Informe hora de in"), std::string::npos) << log;
  EXPECT_EQ(log.find("  voice "), std::string::npos) << "the built-in voice spoke:\n" << log;
  EXPECT_TRUE(dir.leave());
}

}  // namespace
