// The Portuguese engine with the real synthesizer library and a tiny voice
// ("_", "a", "i", "s"): loading the library, start-up and its failures,
// speaking to a wave file and to the sound output, a key stopping it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "console/backend.h"
#include "console/keys.h"
#include "mbrola_test_voice.h"
#include "base/build_options.h"
#include "tts/brisa.h"
#include "tts/mbrola_driver.h"
#include "tts/prosody.h"
#include "audio/wave_output.h"
#include "temp_folder.h"

namespace {

uint32_t le32(const std::string& bytes, size_t at) {
  return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

void ignoreMessage(const std::string&) {}

const ConsoleBackend quietConsole = [] {
  ConsoleBackend b{};
  b.name = "quiet";
  b.inputEnded = [] { return false; };
  return b;
}();

class BrisaTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string voice;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("brisa"));
    voice = folder.root + "/tiny.db";
    ASSERT_TRUE(mbr::saveVoiceDb(voice, testvoice::make()));
    setenv("OUVINO_DRIVE_C", folder.root.c_str(), 1);
    mbrolaSetLibraryName(MBROLA_LIBRARY);
    prosodySetMessageSink(ignoreMessage);
    consoleSetBackend(&quietConsole);
    clearKeyBuffer();
    writeFile("r.nrl", "(A)=a\n(I)=i\n(S)=s\n(E)=i\n(O)=a\n(R)=s\n");
    writeFile("e.exc", "");
    writeFile("a.abr", "sr=senhor\n");
    writeFile("p.pro", "[DURA\xC7\xC3O]\na=90\ni=80\ns=70\n_=50\n__=100\n_,=120\n_.=200\n[CHAVES]\n"
                       "[PROS\xD3" "DIA]\nHERTZ=100\nTABHERTZ=100,100,100,100,100,100,100,100,100,100\n");
    writeFile("d.dfn", "_-_\n_-a\n_-i\n_-s\na-_\na-a\na-i\na-s\ni-_\ni-a\ni-i\ns-_\ns-a\ns-i\ns-s\n");
    brisaSetOutputFile("");
  }
  void TearDown() override {
    brisaClose();
    prosodySetMessageSink(nullptr);
    unsetenv("OUVINO_DRIVE_C");
    unsetenv("OUVINO_AUDIO");
    EXPECT_TRUE(folder.leave());
  }
  bool open(const std::string& database = "") {
    return brisaOpen(database.empty() ? voice : database, "r.nrl", "e.exc", "a.abr", "p.pro", "d.dfn");
  }
};

TEST_F(BrisaTest, LibraryMustHaveEveryCall) {
  mbrolaSetLibraryName(MBROLA_INCOMPLETE);
  EXPECT_FALSE(mbrolaLoad());
  EXPECT_FALSE(mbrolaLoaded());
  EXPECT_FALSE(open());
  mbrolaSetLibraryName("libmbrola_none_such.so");
  EXPECT_FALSE(mbrolaLoad());
  mbrolaSetLibraryName(MBROLA_LIBRARY);
  EXPECT_TRUE(mbrolaLoad());
  EXPECT_TRUE(mbrolaLoaded());
  mbrolaUnload();
  EXPECT_FALSE(mbrolaLoaded());
}

TEST_F(BrisaTest, StartUpFailuresAndTheirMessages) {
  struct Case {
    const char* what;
    const char* rules;
    const char* exceptions;
    const char* abbreviations;
    const char* prosody;
    const char* diphones;
    const char* error;
  } cases[] = {
      {"rules", "x.nrl", "e.exc", "a.abr", "p.pro", "d.dfn", "Erro na base de dados de portugu\xEAs"},
      {"exceptions", "r.nrl", "x.exc", "a.abr", "p.pro", "d.dfn", "Erro na base de dados de portugu\xEAs"},
      {"abbreviations", "r.nrl", "e.exc", "x.abr", "p.pro", "d.dfn", "Erro no arquivo de abreviaturas"},
      {"prosody", "r.nrl", "e.exc", "a.abr", "x.pro", "d.dfn", "Erro no arquivo de pros\xF3" "dia"},
      {"diphones", "r.nrl", "e.exc", "a.abr", "p.pro", "x.dfn", "Erro no arquivo de pros\xF3" "dia"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(brisaOpen(voice, c.rules, c.exceptions, c.abbreviations, c.prosody, c.diphones)) << c.what;
    EXPECT_EQ(brisaLastError(), c.error) << c.what;
    brisaClose();
  }
  // A voice the synthesizer cannot read: the library is let go again.
  EXPECT_FALSE(open(folder.root + "/none.db"));
  EXPECT_FALSE(mbrolaLoaded());
  // An output file that cannot be made leaves the last message alone.
  brisaSetOutputFile(folder.root + "/no/such/folder/out.wav");
  EXPECT_FALSE(open());
  EXPECT_EQ(brisaLastError(), "Erro no arquivo de pros\xF3" "dia");
}

// The registry names the voice's file; without an entry the name is the file.
TEST_F(BrisaTest, VoiceFoundThroughTheRegistry) {
  mkdir("windows", 0700);
  writeFile("windows/registry.ini", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TCTS\\Mbrola\\databases\\TINY]\n@=" + voice + "\n");
  EXPECT_TRUE(open("TINY"));
  brisaClose();
  EXPECT_FALSE(open("SMALL"));
}

TEST_F(BrisaTest, FileModeWritesAWholeWaveFile) {
  std::string out = folder.root + "/out.wav";
  brisaSetOutputFile(out);
  ASSERT_TRUE(open());
  EXPECT_TRUE(brisaSpeak(" \t\r\n"));
  EXPECT_TRUE(brisaSpeak("A sai, isa."));
  EXPECT_FALSE(brisaIsBusy());
  brisaClose();
  std::string wave = readFile(out);
  ASSERT_GT(wave.size(), 44u + 16000u) << "a second of speech or more";
  EXPECT_EQ(wave.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(wave, 4), wave.size() - 8);
  EXPECT_EQ(le32(wave, 24), 16000u);
  EXPECT_EQ(uint8_t(wave[34]), 16);
  EXPECT_EQ(le32(wave, 40), wave.size() - 44);
  int loud = 0;
  for (size_t i = 44; i + 1 < wave.size(); i += 2) loud += std::abs(int16_t(uint8_t(wave[i]) | uint8_t(wave[i + 1]) << 8)) > 1000;
  EXPECT_GT(loud, 1000) << "not silence";

  // Blank text sends nothing: the file keeps its header only.
  ASSERT_TRUE(open());
  EXPECT_TRUE(brisaSpeak("   "));
  brisaClose();
  EXPECT_EQ(readFile(out).size(), 44u);
}

// Played: the samples reach the sound output in pieces; a key stops them.
TEST_F(BrisaTest, PlayedAndStoppedByAKey) {
  std::string capture = folder.root + "/played.raw";
  setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
  ASSERT_TRUE(open());
  std::string text;
  for (int i = 0; i < 6; ++i) text += "asa isa sai ";
  EXPECT_TRUE(brisaSpeak(text));  // returns once all is queued, the ring full
  EXPECT_TRUE(brisaIsBusy());
  pushKey('x');
  EXPECT_FALSE(brisaIsBusy());
  size_t size = readFile(capture).size();
  // Time for sound that should not come: a slow machine can only hide it.
  // (How soon the key silences it is measured by key_silence_bench.)
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(readFile(capture).size(), size) << "sound went on after the key";
  EXPECT_EQ(size % 2, 0u);
  EXPECT_GT(size, 0u);
  waveClose();
}

// A few milliseconds of sound are played as 256 bytes, the rest silence.
TEST_F(BrisaTest, ShortSoundIsPaddedToTwoHundredFiftySixBytes) {
  std::string capture = folder.root + "/played.raw";
  setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
  writeFile("p.pro", "[DURA\xC7\xC3O]\na=2\n_=1\n__=1\n[CHAVES]\n[PROS\xD3" "DIA]\n");
  ASSERT_TRUE(open());
  EXPECT_TRUE(brisaSpeak("a"));
  while (brisaIsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string played = readFile(capture);
  ASSERT_EQ(played.size(), 256u);
  EXPECT_EQ(played.substr(200), std::string(56, '\0'));
  waveClose();
}

// The earlier build reads and plays in pieces of 16000: on its ring of
// 65534-byte blocks each piece is one block, where the current build's
// 64000-byte pieces hold all of a short sentence in one.
TEST_F(BrisaTest, EarlierBuildPlaysInPiecesOf16000) {
  setenv("OUVINO_AUDIO", ("capture:" + folder.root + "/played.raw").c_str(), 1);
  ASSERT_TRUE(open());
  BuildOptions options;
  options.waveLargeBlocks = true;
  for (int piece : {64000, 16000}) {
    options.brisaPiece = piece;
    setBuildOptions(options);
    EXPECT_TRUE(brisaSpeak("asa isa sai"));
    int blocks = waveQueuedBlocks();
    waveClose();
    if (piece == 64000) EXPECT_EQ(blocks, 1);
    else EXPECT_GE(blocks, 2);
  }
  setBuildOptions({});
}

}  // namespace
