// The Portuguese engine chosen in the configuration (TIPOSAPI 3) and driven
// by the speech front end, with the voice and language files the build
// made: questions spoken through it, its speed from the configuration, a
// key silencing it, and the built-in voice when it cannot open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "console/backend.h"
#include "console/keys.h"
#include "base/codepage.h"
#include "console/terminal/terminal_input.h"
#include "speech/speech.h"
#include "speech/synth.h"
#include "tts/mbrola_driver.h"
#include "audio/wave_output.h"
#include "../helpers/sounding.h"
#include "temp_folder.h"

namespace {


class BrisaRoutingTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string capture;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("brisa_routing"));
    capture = folder.root + "/played.raw";
    mkdir((folder.root + "/Ouvino").c_str(), 0700);
    setenv("XDG_CONFIG_HOME", folder.root.c_str(), 1);
    setenv("OUVINO_DRIVE_C", DATA_ROOT, 1);
    setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
    mbrolaSetLibraryName(MBROLA_LIBRARY);
    consoleSetBackend(&headlessConsoleBackend);
    keyInputUseDescriptor(-1);
    clearKeyBuffer();
    speechLogOpen(folder.root + "/speech.log");
  }
  void TearDown() override {
    closeSpeech();
    waveClose();
    speechLogOpen("");
    for (const char* name : {"XDG_CONFIG_HOME", "OUVINO_DRIVE_C", "OUVINO_AUDIO"}) unsetenv(name);
    EXPECT_TRUE(folder.leave());
  }
  void configure(const std::string& speed, const std::string& brisaFolder = "") {
    writeFile(folder.root + "/Ouvino/Ouvino.ini", "[TRADUTOR]\nSAPI=Sim\n[SERVFALA]\nTIPOSAPI=3\nTOM=0\nVELOCIDADE=" + speed +
                                                      "\n" + (brisaFolder.empty() ? "" : "[BRISATTS]\nDIR=" + brisaFolder + "\n"));
  }
  // Speaks and waits until the engine has played it all.
  double heard(const std::string& utf8) {
    size_t from = readFile(capture).size();
    speakText(utf8ToAnsi(utf8));
    waitWhileSpeaking();
    return soundingSeconds(readFile(capture), from, 16000);
  }
};

TEST_F(BrisaRoutingTest, QuestionsAreSpokenByTheEngineAtTheConfiguredSpeed) {
  configure("3");
  initSpeech(0, "");
  ASSERT_TRUE(synthActive());
  EXPECT_EQ(synthKind(), 3);
  double normal = heard("Informe hora de início (hh:mm:ss):");
  EXPECT_GT(normal, 1.0);
  EXPECT_LT(normal, 8.0);
  EXPECT_NE(readFile(folder.root + "/speech.log").find("speak Informe hora de in"), std::string::npos);

  // VELOCIDADE 9 gives durations of 0.2 instead of 0.6: a third as long.
  closeSpeech();
  configure("9");
  initSpeech(0, "");
  ASSERT_TRUE(synthActive());
  double fast = heard("Informe hora de início (hh:mm:ss):");
  EXPECT_GT(fast, normal / 5);
  EXPECT_LT(fast, normal / 2);
}

TEST_F(BrisaRoutingTest, AKeySilencesTheEngine) {
  configure("3");
  initSpeech(0, "");
  ASSERT_TRUE(synthActive());
  size_t from = readFile(capture).size();
  // The key comes once the engine is heard.
  std::thread typist([&] {
    EXPECT_TRUE(waitForSoundPast(capture, from)) << "nothing was heard";
    pushKey('x');
  });
  speakText(utf8ToAnsi("Qual o nome do arquivo de saída? O gravador espera a hora marcada, grava o programa inteiro e "
                       "depois termina sozinho, sem que ninguém precise ficar olhando para a tela."));
  waitWhileSpeaking();
  typist.join();
  size_t size = readFile(capture).size();
  // Time for sound that should not come: a slow machine can only hide it.
  // (How soon the key silences the engine is measured by key_silence_bench.)
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(readFile(capture).size(), size) << "sound after the key";
  EXPECT_LT(double(size - from) / 32000.0, 3.0) << "the whole text was played";
}

// A language folder without the engine's files: the built-in voice speaks.
TEST_F(BrisaRoutingTest, AnEngineThatCannotOpenLeavesTheBuiltInVoice) {
  configure("3", folder.root);
  initSpeech(0, "");
  EXPECT_FALSE(synthActive());
  speechLogDetail(true);
  speakText("casa");
  speechLogDetail(false);
  EXPECT_NE(readFile(folder.root + "/speech.log").find("  voice ["), std::string::npos);
}

}  // namespace
