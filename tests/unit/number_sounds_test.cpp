/*
 * Tests for speaking numbers, the time and the date from recorded word sounds. SetUp builds a
 * temporary drive c: whose letters folder holds small wave files, each a dummy header followed by
 * the word and a ";". It also swaps in the headless console and installs capture as the player, so
 * every buffer played is kept with its header stripped. Tests then compare the captured buffers,
 * or the speech log opened in detail mode, with the expected word sequence. TearDown undoes each
 * of these steps before the folder is left.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/keys.h"
#include "base/codepage.h"
#include "console/terminal/terminal_input.h"
#include "speech/speech.h"
#include "temp_folder.h"
#include "speech/number_sounds.h"
#include "audio/wave_output.h"

namespace {

// This is shared by capture and the tests, and each test clears it before speaking, so it only
// ever holds that request's buffers.
std::vector<std::string> buffers;  // the samples of every buffer played

// Each buffer goes into the speech log too, so its place among the named
// sounds shows.
void capture(uint8_t* image, size_t size) {
  // The header is cut off so only the word bytes remain; every file written here is at least
  // kWaveHeaderBytes long, except _curto.
  std::string samples(reinterpret_cast<char*>(image) + kWaveHeaderBytes, size - kWaveHeaderBytes);
  buffers.push_back(samples);
  speechLog("sounds", samples);
}

// Drive c: in a temporary folder whose letters folder holds word sounds;
// the samples of each sound are its word and a ";".
class NumberSounds : public ::testing::Test {
 protected:
  TempFolder dir;
  const ConsoleBackend* previous = nullptr;

  void SetUp() override {
    ASSERT_TRUE(dir.enter("number_sounds_test"));
    setenv("OUVINO_DRIVE_C", dir.root.c_str(), 1);
    ASSERT_EQ(std::system("mkdir -p lumio/som/letras"), 0);
    // Each file is named after its word with a leading "_", and its samples spell the word, so the
    // buffers read back as a ";"-separated word list.
    for (const char* word : {"um", "uma", "dois", "duas", "tres", "cinco", "nove", "doze", "dezeset", "vinte",
                             "trinta", "noventa", "cinquen", "quatroc", "e", "mil", "milhao", "milhoes",
                             "bilhao"})
      addSound(std::string("_") + word, std::string(word) + ";");
    addSound("_MENOS", "menos;");
    // A "RIFF" stub shorter than a header, so the player has no samples for this word and must
    // skip it.
    writeFile(dir.root + "/lumio/som/letras/_curto.wav", "RIFF");  // shorter than a header: no samples
    previous = &consoleBackend();
    consoleSetBackend(&headlessConsoleBackend);
    keyInputUseDescriptor(-1);
    clearKeyBuffer();
    buffers.clear();
    // Without this player the sounds would go to the wave output instead of into buffers.
    numberSoundsSetPlayer(capture);
    speechLogOpen(dir.root + "/speech.log");
    speechLogDetail(true);  // the named sounds a request plays in turn
  }
  void TearDown() override {
    speechLogDetail(false);
    speechLogOpen("");
    numberSoundsSetPlayer(nullptr);
    consoleSetBackend(previous);
    unsetenv("OUVINO_DRIVE_C");
    EXPECT_TRUE(dir.leave());
  }
  void addSound(const std::string& name, const std::string& samples) {
    writeFile(dir.root + "/lumio/som/letras/" + name + ".wav", std::string(kWaveHeaderBytes, 'H') + samples);
  }
  std::string logged() { return readFile(dir.root + "/speech.log"); }
};

TEST_F(NumberSounds, WordsOfNumbers) {
  const struct {
    int32_t value;
    bool feminine;
    const char* sounds;
  } cases[] = {
      {21, true, "vinte;e;uma;"},
      {22, true, "vinte;e;duas;"},
      {1002, true, "mil;e;duas;"},
      {1000001, true, "um;milhao;e;uma;"},  // only the last word takes the feminine
      {2000000, false, "dois;milhoes;"},
      {1000000000, false, "um;bilhao;"},
      {17, false, "dezeset;"},
      {453, false, "quatroc;e;cinquen;e;tres;"},
      {-5, false, "menos;cinco;"},
  };
  for (const auto& c : cases) {
    buffers.clear();
    speakNumberSounds(numberSoundWords(c.value), c.feminine);
    // All sounds of one number fit in a single buffer, so the expected result is one string of
    // words.
    EXPECT_EQ(buffers, std::vector<std::string>{c.sounds}) << c.value;
  }
}

TEST_F(NumberSounds, MissingAndEmptyFilesAreSkipped) {
  // "outro" has no file, "curto" has no samples, and the double blank gives an empty word; only
  // vinte and um reach the player.
  speakNumberSounds("vinte outro curto  um ", false);
  EXPECT_EQ(buffers, std::vector<std::string>{"vinte;um;"});
  buffers.clear();
  speakNumberSounds("outro curto", false);
  // When every word is skipped, no buffer at all is played, not even an empty one.
  EXPECT_TRUE(buffers.empty());
}

TEST_F(NumberSounds, TheTime) {
  const struct {
    int hours, minutes;
    const char* log;
  } cases[] = {
      {21, 2, "time 21:02\nsounds vinte;e;uma;\n  play _horas\nsounds dois;\n  play _minutos\n"},
      {1, 1, "time 01:01\nsounds uma;\n  play _hora\nsounds um;\n  play _minuto\n"},
      {12, 0, "time 12:00\nsounds doze;\n  play _horas\n"},
      {17, 32, "time 17:32\nsounds dezeset;\n  play _horas\nsounds trinta;e;dois;\n  play _minutos\n"},
  };
  for (const auto& c : cases) {
    // The log is closed, deleted and reopened for each case, so logged() holds only that case's
    // lines.
    speechLogOpen("");
    std::remove((dir.root + "/speech.log").c_str());
    speechLogOpen(dir.root + "/speech.log");
    // 1 o'clock takes the feminine "uma" and the singular _hora, while 0 minutes drops the minutes
    // part (12:00).
    speakTime(c.hours, c.minutes);
    EXPECT_EQ(logged(), c.log) << c.hours << ":" << c.minutes;
  }
}

TEST_F(NumberSounds, TheDate) {
  // The fourth argument picks the weekday (0 plays _Domingo, 6 _Sabado, 5 _Sexta). Day 1 is the
  // named _primeir, and other days are number sounds.
  speakDate(2025, 3, 1, 0);
  speakDate(1999, 9, 23, 6);
  speakDate(2000, 12, 31, 5);
  EXPECT_EQ(logged(),
            "date\n  play _Domingo\n  play _primeir\n  play _de\n  play _Marco\n  play _de\n"
            "sounds dois;mil;\n  play _e\nsounds vinte;e;cinco;\n"
            "date\n  play _Sabado\nsounds vinte;e;tres;\n  play _de\n  play _Setembr\n  play _de\n"
            "sounds noventa;e;nove;\n"
            "date\n  play _Sexta\nsounds trinta;e;um;\n  play _de\n  play _Dezembr\n  play _de\n"
            "sounds dois;mil;\n");
}

// A word that does not fit behind the others starts a new buffer; one
// larger than a buffer is played in full buffers and a rest.
TEST_F(NumberSounds, BuffersHoldThirtyThousandSamples) {
  // 20000 + 15000 exceeds 30000, so medio starts a new buffer. enorme then goes out as 30000 +
  // 30000, and its last 10000 share a buffer with "um;", giving 10003.
  std::string a(20000, 'a'), b(15000, 'b'), c(70000, 'c');
  addSound("_grande", a);
  addSound("_medio", b);
  addSound("_enorme", c);
  speakNumberSounds("grande medio enorme um", false);
  std::vector<size_t> sizes;
  std::string all;
  for (const std::string& buffer : buffers) {
    sizes.push_back(buffer.size());
    all += buffer;
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{20000, 15000, 30000, 30000, 10003}));
  // Splitting must not lose or reorder any sample, so the buffers joined together equal the files'
  // samples.
  EXPECT_EQ(all, a + b + c + "um;");
}

}  // namespace
