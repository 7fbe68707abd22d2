/*
 * Checks the log line that each speech, sound and console-bell request writes. Every test runs
 * against a fresh log file in a temporary folder and the headless console with an empty key
 * buffer. Each test makes speech calls and then reads the whole log back to compare it byte for
 * byte. SetUp must open the log and swap in the headless backend before any speech call. TearDown
 * closes the log, puts the earlier backend back and removes the folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "empty_voice.h"
#include "console/terminal/terminal_input.h"
#include "base/config.h"
#include "speech/speech.h"
#include "speech/synth.h"
#include "speech/number_sounds.h"

namespace {

// The speech log in a temporary folder; the headless console with no keys
// but those a test pushes.
class SpeechLogTest : public ::testing::Test {
 protected:
  // The temporary folder made for each test, and the log file inside it that every test reads
  // back.
  std::string folder, logFile;
  // The backend in use before SetUp, put back by TearDown so later tests keep their console.
  const ConsoleBackend* previous = nullptr;

  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/speech_log_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    logFile = folder + "/speech.log";
    // Opened before anything is spoken, so the log holds every request the test makes and nothing
    // from earlier tests.
    speechLogOpen(logFile);
    previous = &consoleBackend();
    consoleSetBackend(&headlessConsoleBackend);
    keyInputUseDescriptor(-1);
    clearKeyBuffer();
    setTextAttribute(0x0F);
    clearScreen();
  }
  void TearDown() override {
    // An empty path closes the log, so the file is released before its folder is removed.
    speechLogOpen("");
    consoleSetBackend(previous);
    std::string command = "rm -rf '" + folder + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // Reads the whole log in binary mode, so escaped bytes and newlines compare exactly.
  std::string logged() const {
    std::ifstream in(logFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
};

TEST_F(SpeechLogTest, LinesAreUtf8WithControlBytesEscaped) {
  // Windows-1252 text comes out as UTF-8 (0xE1 as á, 0x80 as €). CR, LF and Tab become
  // backslash-r, backslash-n and backslash-t; other control bytes and 0x7F become backslash-x with
  // two uppercase hex digits. A backslash itself is written unchanged.
  speakText("Ol\xe1\r\n\t\x01\x1b\x7f\\fim \x80");
  // speechLog writes its tag, a space and its text as one line of its own.
  speechLog("tone", "440 200");
  EXPECT_EQ(logged(), "speak Olá\\r\\n\\t\\x01\\x1B\\x7F\\fim €\ntone 440 200\n");
}

// A visible character is logged as itself, but a space, CR or NUL is logged as # and its code.
// speakTime pads both fields to two digits (9, 5 gives 09:05), and writing the bell byte 7 to the
// console logs bell.
TEST_F(SpeechLogTest, EachRequestHasItsLine) {
  for (int c : {int('a'), int(' '), 13, 0, 0xe9}) speakChar(c);
  spellText("abc");
  playMessage("_DEL");
  clickSound();
  beepSound();
  stopSpeech();
  speakTime(9, 5);
  writeCharToConsole(7);
  EXPECT_EQ(logged(),
            "char a\nchar #32\nchar #13\nchar #0\nchar é\nspell abc\nplay _DEL\nclick\nbeep\nstop\n"
            "time 09:05\nbell\n");
}

TEST_F(SpeechLogTest, SayingWritesTheTextThenSpeaksIt) {
  // Empty text logs nothing and leaves the cursor in column 1.
  sayText("");
  EXPECT_EQ(whereX(), 1);
  sayText("Hora: ");
  sayNumber(-42);
  // Each call logs its own speak line. sayLine writes its text and then moves to the start of the
  // next row, which is why the cursor ends in column 1 of row 2.
  sayLine("!");
  EXPECT_EQ(readScreenRow(1).substr(0, 10), "Hora: -42!");
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 2);
  EXPECT_EQ(logged(), "speak Hora: \nspeak -42\nspeak !\n");
}

// A waiting key silences speech and stays for the next reader.
TEST_F(SpeechLogTest, WaitingKeySilencesSpeech) {
  // With a key already waiting, each speech call stops instead of speaking, so no speak or spell
  // line appears.
  pushKey('x');
  speakText("nada");
  spellText("nada");
  EXPECT_FALSE(isSpeaking());
  // The speech calls do not consume the key; it is still waiting for readKeySpoken.
  EXPECT_EQ(keyCount(), 1);
  EXPECT_EQ(readKeySpoken(), 'x');
  EXPECT_EQ(logged(), "stop\nstop\nstop\nchar x\n");  // speakText, isSpeaking, readKeySpoken

  pushKey('y');
  beepSound();  // throws the typed-ahead key away
  EXPECT_EQ(keyCount(), 0);
}

TEST_F(SpeechLogTest, UpperAnsi) {
  EXPECT_EQ(upperAnsi("a\xe7\xe3o z{"), "A\xc7\xc3O Z{");
  // Each byte from 0xE0 to 0xFF moves down by 0x20, 0xF7 and 0xFF included. 0xDF, 0xB5 and the
  // backtick just below a stay as they are.
  for (auto [c, upper] : {std::pair{0xff, 0xdf}, {0xe0, 0xc0}, {0xf7, 0xd7}, {0xdf, 0xdf}, {0xb5, 0xb5}, {'`', '`'}})
    EXPECT_EQ(upperAnsiChar(c), upper) << c;
}

// A name starting with an underscore is looked for in the letters folder, and any other name in
// the sounds folder. So bemvindo and _65 exist but _bemvindo and 65 do not. Both folders come back
// with a trailing backslash.
TEST_F(SpeechLogTest, FoldersOfMessagesAndTheLegacyLookup) {
  std::string sounds = folder + "/sons", letters = folder + "/letras";
  for (const std::string& f : {sounds, letters, folder + "/xdg", folder + "/xdg/Ouvino", folder + "/c",
                               folder + "/c/windows"})
    ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
  setenv("XDG_CONFIG_HOME", (folder + "/xdg").c_str(), 1);
  setenv("OUVINO_DRIVE_C", (folder + "/c").c_str(), 1);
  writeEmptyVoice(folder + "/c");
  // The XDG file sets the letters folder and LEGADO=n, which keeps the drive-C file out of
  // readConfigValue.
  writeFile(folder + "/xdg/Ouvino/Ouvino.ini", "[TRADUTOR]\nDIRLETRAS=" + letters + "\n[OUVINO]\nLEGADO=n\n");
  writeFile(folder + "/c/windows/Ouvino.ini", "[X]\nK=antigo\n");
  writeFile(sounds + "/bemvindo.wav", "");
  writeFile(letters + "/_65.wav", "");

  initSpeech(0, sounds);
  EXPECT_EQ(soundsFolder(), sounds + "\\");
  EXPECT_EQ(lettersFolder(), letters + "\\");
  EXPECT_TRUE(messageExists("bemvindo"));
  EXPECT_TRUE(messageExists("_65"));
  EXPECT_FALSE(messageExists("_bemvindo"));
  EXPECT_FALSE(messageExists("65"));
  EXPECT_EQ(readConfigValue("X", "K"), "");

  // With LEGADO=Sim and no sounds folder given, the sounds folder is empty, the letters folder
  // falls back to a fixed path and the drive-C file is read.
  writeFile(folder + "/xdg/Ouvino/Ouvino.ini", "[OUVINO]\nLEGADO=Sim\n");
  initSpeech(0, "");
  EXPECT_EQ(soundsFolder(), "");
  EXPECT_EQ(lettersFolder(), "c:\\lumio\\som\\letras\\");
  EXPECT_EQ(readConfigValue("X", "K"), "antigo");
  // Unset so that later tests see no leftover configuration folders.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("OUVINO_DRIVE_C");
}

}  // namespace

// The built-in voice's walk through a text, as the detailed log tells it:
// zeros, numbers and spelled digit runs, words, signs with their pauses,
// repeats and the spelled "www" and "://".
TEST_F(SpeechLogTest, BuiltInVoiceWalksNumbersWordsAndSigns) {
  // Leading zeros are each played and the rest is read as a number. A run of seven digits, or
  // digits around a dash, is spelled, while six digits are read as one number. Six repeated signs
  // say the first four and then click twice.
  struct Case {
    const char* text;
    const char* steps;  // the lines after "speak <text>"
  } cases[] = {
      {"007", "  play _zero\n  play _zero\n  number 7\n"},
      {"12-34", "    char 1\n    char 2\n    char -\n    char 3\n    char 4\n  spell 12-34\n"},
      {"1234567", "    char 1\n    char 2\n    char 3\n    char 4\n    char 5\n    char 6\n    char 7\n"
                  "  spell 1234567\n"},
      {"123456", "  number 123456\n"},
      {"-5", "  play _MENOS\n  number 5\n"},
      {"a - b", "  voice [ /_A]\n  char -\n  pause 150\n  voice [ /_b]\n"},  // a lone consonant is spelled
      {"!!!!!!", "  char !\n  char !\n  char !\n  char !\n  click\n  click\n"},
      {"WwW", "    char W\n    char w\n    char W\n  spell WwW\n"},
      {"a://b", "  voice [ /_A]\n    char :\n  spell :\n  char /\n  char /\n  voice [ /_b]\n"},
      {"bem-vindo.", "  voice [ /_B/ /_E/ /_M]\n  voice [ /_V/ /_I/ /_N/ /_D/ /_O]\n  char .\n  pause 250\n"},
  };
  // Detail adds indented steps under each speak line; a deeper indent marks steps inside a spell.
  speechLogDetail(true);
  for (const Case& c : cases) {
    // Closing, removing and reopening the log starts each case on an empty file, so logged() holds
    // only that case.
    speechLogOpen("");
    std::remove(logFile.c_str());
    speechLogOpen(logFile);
    speakText(c.text);
    EXPECT_EQ(logged(), std::string("speak ") + c.text + "\n" + c.steps) << c.text;
  }
  speechLogDetail(false);
}
