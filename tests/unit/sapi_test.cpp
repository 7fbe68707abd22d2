// The system-voice back-ends: first over a provider of the test's own that
// records what they ask of it (voice numbers, rates, pitch, texts, stops,
// counters), then over the real providers: espeak-ng through the sound
// output, and speech-dispatcher started by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "base/codepage.h"
#include "base/build_options.h"
#include "speech/system_voices/system_voices.h"
#include "console/terminal/terminal_input.h"
#include "speech/sapi.h"
#include "speech/speech.h"
#include "speech/synth.h"
#include "audio/wave_output.h"
#include "../helpers/sounding.h"
#include "temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- a provider that records -------------------------------------------------

std::vector<std::string> asked;
SystemVoiceEvents told;
bool stillSpeaking = false, refuseTexts = false;

const VoiceProviderOps recorder = {
    [](const SystemVoiceEvents& e) { return told = e, asked.push_back("open"), true; },
    [] { asked.push_back("close"); },
    [] { return std::vector<std::string>{"A", "B", "C"}; },
    [](size_t i) { return asked.push_back("select " + std::to_string(i)), true; },
    [](int wpm) { asked.push_back("rate " + std::to_string(wpm)); },
    [](int hz) { asked.push_back("pitch " + std::to_string(hz)); },
    [](const std::string& t) { return asked.push_back("speak " + t), !refuseTexts; },
    [](int) { return stillSpeaking; },
    [] { asked.push_back("stop"); },
};

class SapiBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    systemVoicesUseProvider(&recorder);
    asked.clear();
    stillSpeaking = refuseTexts = false;
    consoleSetBackend(&headlessConsoleBackend);
    keyInputUseDescriptor(-1);
    clearKeyBuffer();
  }
  void TearDown() override { systemVoicesUseProvider(nullptr); }
};

TEST_F(SapiBackendTest, VoiceNumbersRatesAndPitch) {
  struct Case {
    const char* what;
    bool (*open)(int, int, int);
    int voice, speed, pitch;
    bool opened;
    std::vector<std::string> asked;
  } cases[] = {
      {"SAPI 5: voice 9 of 3 is voice 1 at the normal rate", sapi5Open, 9, 5, 0, true, {"open", "select 0", "rate 175"}},
      {"SAPI 5: voice 0 likewise", sapi5Open, 0, -3, 0, true, {"open", "select 0", "rate 175"}},
      {"SAPI 5: rate 10 is three times as fast", sapi5Open, 2, 10, 0, true, {"open", "select 1", "rate 525"}},
      {"SAPI 5: rate -5", sapi5Open, 3, -5, 0, true, {"open", "select 2", "rate 101"}},
      {"SAPI 4: speed and pitch 0 keep the defaults", sapi4Open, 0, 0, 0, true, {"open", "select 0"}},
      {"SAPI 4: words per minute and hertz", sapi4Open, 3, 210, 140, true, {"open", "select 2", "rate 210", "pitch 140"}},
      {"SAPI 4: no such voice", sapi4Open, 4, 0, 0, false, {"open", "close"}},
  };
  for (const Case& c : cases) {
    asked.clear();
    EXPECT_EQ(c.open(c.voice, c.speed, c.pitch), c.opened) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    systemVoicesClose();
  }
}

TEST_F(SapiBackendTest, Sapi4TextsBusyAndStop) {
  ASSERT_TRUE(sapi4Open(1, 0, 0));
  asked.clear();
  for (const char* text : {"7", "  12 ", "   ", "ol\xE1"}) sapi4Speak(text);
  EXPECT_EQ(asked, (std::vector<std::string>{"speak 7.", "speak 12", "speak ol\xE1"}));

  // The notices keep the counters: flag 1 asks for texts in the engine only.
  told.textStarted();
  EXPECT_TRUE(sapi4Busy(1));
  told.audioStarted();
  told.textDone();
  told.textDone();  // never below 0
  EXPECT_FALSE(sapi4Busy(1));
  EXPECT_TRUE(sapi4Busy(0));
  told.audioStopped();
  EXPECT_FALSE(sapi4Busy(0));

  // Stop while idle leaves the engine alone and still clears the counters.
  told.textStarted();
  asked.clear();
  sapi4Stop();
  EXPECT_EQ(asked, std::vector<std::string>{});
  EXPECT_FALSE(sapi4Busy(0));
  told.textStarted(), told.audioStarted();
  sapi4Stop();
  EXPECT_EQ(asked, std::vector<std::string>{"stop"});
  EXPECT_FALSE(sapi4Busy(0));

  // A key waiting: nothing is said; a refused text stops the engine.
  pushKey('x');
  asked.clear();
  sapi4Speak("nada");
  EXPECT_EQ(asked, std::vector<std::string>{});
  clearKeyBuffer();
  refuseTexts = true;
  told.audioStarted();
  sapi4Speak("recusado");
  EXPECT_EQ(asked, (std::vector<std::string>{"speak recusado", "stop"}));
  sapi4Close();
}

TEST_F(SapiBackendTest, Sapi5TextsBusyAndTheRouting) {
  // Routed by the kind: 54 and 5 are SAPI 5, 4 is SAPI 4.
  ASSERT_TRUE(synthOpen(9, 7, 0, 54));
  EXPECT_EQ(asked, (std::vector<std::string>{"open", "select 0", "rate 175"}));
  asked.clear();
  synthSpeak("");
  synthSpeak("7");
  EXPECT_EQ(asked, (std::vector<std::string>{"speak  ", "speak 7"}));
  stillSpeaking = true;
  EXPECT_TRUE(synthBusy(0));
  stillSpeaking = false;
  EXPECT_FALSE(synthBusy(0));
  asked.clear();
  synthStop();
  EXPECT_EQ(asked, std::vector<std::string>{"stop"});
  synthClose();
  ASSERT_TRUE(synthOpen(2, 150, 0, 4));
  EXPECT_EQ(asked, (std::vector<std::string>{"stop", "close", "open", "select 1", "rate 150"}));
  synthClose();
}

// Opened by speech, the external voice holds the waits while it speaks, and
// the stop reaches it only then (a SAPI voice idle is left alone).
TEST_F(SapiBackendTest, TheWaitsAndTheStopReachTheOpenVoiceWhileItSpeaks) {
  TempFolder folder;
  ASSERT_TRUE(folder.enter("sapi_waits"));
  mkdir((folder.root + "/Ouvino").c_str(), 0700);
  setenv("XDG_CONFIG_HOME", folder.root.c_str(), 1);
  setenv("OUVINO_DRIVE_C", DATA_ROOT, 1);
  writeFile(folder.root + "/Ouvino/Ouvino.ini", "[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=5\nVOZ=1\n");
  initSpeech(0, "");
  EXPECT_TRUE(synthActive());
  for (bool speaking : {true, false}) {
    stillSpeaking = speaking;
    asked.clear();
    EXPECT_EQ(isSpeaking(), speaking);
    stopSpeech();
    EXPECT_EQ(asked, speaking ? std::vector<std::string>{"stop"} : std::vector<std::string>{}) << speaking;
  }
  closeSpeech();
  for (const char* name : {"XDG_CONFIG_HOME", "OUVINO_DRIVE_C"}) unsetenv(name);
  EXPECT_TRUE(folder.leave());
}

// While the voice speaks, the SAPI 5 busy test wakes the waits, so that the
// next wait returns at once; the earlier build's does not.
int backendWaits = 0;

TEST_F(SapiBackendTest, Sapi5BusyWakesTheWaitsExceptInTheEarlierBuild) {
  static ConsoleBackend countingWaits = headlessConsoleBackend;
  countingWaits.wait = [](unsigned) { ++backendWaits; };
  consoleSetBackend(&countingWaits);
  ASSERT_TRUE(sapi5Open(1, 0, 0));
  stillSpeaking = true;
  for (bool wakes : {true, false}) {
    BuildOptions options;
    options.sapi5BusyWakesUp = wakes;
    setBuildOptions(options);
    waitMessage();  // whatever was pending
    backendWaits = 0;
    EXPECT_TRUE(sapi5Busy(0));
    waitMessage();
    EXPECT_EQ(backendWaits, wakes ? 0 : 1) << wakes;
  }
  setBuildOptions({});
  stillSpeaking = false;
  sapi5Close();
}

// ---- the real providers ---------------------------------------------------------

class SystemVoiceTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string capture;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("system_voice"));
    capture = folder.root + "/played.raw";
    mkdir((folder.root + "/Ouvino").c_str(), 0700);
    setenv("XDG_CONFIG_HOME", folder.root.c_str(), 1);
    setenv("OUVINO_DRIVE_C", DATA_ROOT, 1);
    setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
    consoleSetBackend(&headlessConsoleBackend);
    keyInputUseDescriptor(-1);
    clearKeyBuffer();
    speechLogOpen(folder.root + "/speech.log");
  }
  void TearDown() override {
    closeSpeech();
    waveClose();
    speechLogOpen("");
    for (const char* name : {"XDG_CONFIG_HOME", "OUVINO_DRIVE_C", "OUVINO_AUDIO", "SPEECHD_ADDRESS"}) unsetenv(name);
    EXPECT_TRUE(folder.leave());
  }
  void configure(const std::string& kind, const std::string& extra = "") {
    writeFile(folder.root + "/Ouvino/Ouvino.ini",
              "[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=" + kind + "\nVOZ=1\nVELOCIDADE=0\n" + extra);
  }
  double voiceHeard(size_t from) { return soundingSeconds(readFile(capture + ".voice"), from, 22050); }
};

// The recorder's first question through each back-end, heard at the sound
// output; a key cuts the next one at once.
TEST_F(SystemVoiceTest, EspeakSpeaksThroughEachBackEndAndAKeyCutsIt) {
  for (const char* kind : {"4", "5", "54"}) {
    SCOPED_TRACE(kind);
    configure(kind);
    initSpeech(0, "");
    ASSERT_TRUE(synthActive());
    size_t from = readFile(capture + ".voice").size();
    speakText(utf8ToAnsi("Informe hora de início (hh:mm:ss):"));
    waitWhileSpeaking();
    double heard = voiceHeard(from);
    EXPECT_GT(heard, 1.0);
    EXPECT_LT(heard, 8.0);

    // The key comes once the voice is heard.
    std::thread typist([&, from = readFile(capture + ".voice").size()] {
      EXPECT_TRUE(waitForSoundPast(capture + ".voice", from)) << "nothing was heard";
      pushKey('x');
    });
    speakText(utf8ToAnsi("O gravador espera a hora marcada, grava o programa inteiro e depois termina sozinho."));
    waitWhileSpeaking();
    typist.join();
    size_t size = readFile(capture + ".voice").size();
    // Time for sound that should not come: a slow machine can only hide it.
    // (How soon a key silences the voice is measured by key_silence_bench.)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(readFile(capture + ".voice").size(), size) << "sound after the key";
    clearKeyBuffer();
    closeSpeech();
  }
}

// speech-dispatcher, started for the test on a socket of its own with no
// sound device: texts go to the service and their end comes back.
TEST_F(SystemVoiceTest, SpeechDispatcherSpeaksAndItsAbsenceFallsBack) {
  std::string socket = folder.root + "/speechd.sock";
  setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
  configure("5", "PROVEDOR=speech-dispatcher\n");
  initSpeech(0, "");
  EXPECT_FALSE(synthActive()) << "no service yet";
  closeSpeech();

  mkdir("conf", 0700);
  mkdir("conf/modules", 0700);
  writeFile("conf/speechd.conf", "AudioOutputMethod \"libao\"\nDefaultModule espeak-ng\n"
                                 "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n");
  writeFile("conf/modules/espeak-ng.conf", "");
  writeFile(".libao", "default_driver=null\n");
  pid_t service = fork();
  if (service == 0) {
    setenv("HOME", folder.root.c_str(), 1);
    execlp("speech-dispatcher", "speech-dispatcher", "-s", "-t", "0", "-l", "1", "-c", "unix_socket", "-S",
           socket.c_str(), "-C", (folder.root + "/conf").c_str(), "-L", folder.root.c_str(), nullptr);
    _exit(127);
  }
  for (int i = 0; i < 100 && !pathExists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(pathExists(socket)) << "speech-dispatcher did not start";
  initSpeech(0, "");
  EXPECT_TRUE(synthActive());
  Clock::time_point start = Clock::now();
  speakText("Ol\xE1, este texto vai ao servi\xE7o.");
  EXPECT_TRUE(synthBusy(0));
  waitWhileSpeaking();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
  EXPECT_FALSE(synthBusy(0));
  closeSpeech();
  kill(service, SIGTERM);
  waitpid(service, nullptr, 0);
}

}  // namespace
