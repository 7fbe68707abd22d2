// The earlier build's differences, one row each: the same probe run with
// the current record and with that one option switched, and what each
// gives.  The Portuguese engine's pieces, the magnifier's pixels and the
// recorder end to end are tested beside the engine, the window and in
// tests/e2e.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/keys.h"
#include "ui/lineedit.h"
#include "console/video_settings.h"
#include "empty_voice.h"
#include "platform/audio/audio.h"
#include "base/build_options.h"
#include "base/codepage.h"
#include "base/program.h"
#include "scripted_keys.h"
#include "commands/console_menu.h"
#include "services/launch.h"
#include "base/config.h"
#include "speech/speech.h"
#include "speech/synth.h"
#include "temp_folder.h"
#include "console/enlarged_line.h"
#include "tts/exceptions.h"
#include "tts/letter_rules.h"
#include "speech/transcription.h"
#include "audio/wave_output.h"

namespace {

using namespace scripted_keys;

struct Difference {
  const char* name;
  void (*switchOn)(BuildOptions&);
  std::function<std::string()> probe;
  std::string current, earlier;
};

class EarlierBuildTest : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string windows, user, capture;

  void SetUp() override {
    // Every later path is built from folder.root, so the test stops here if the temporary folder
    // cannot be entered.
    ASSERT_TRUE(folder.enter("earlier_build"));
    windows = folder.root + "/c/windows";
    user = folder.root + "/Ouvino";
    writeEmptyVoice(folder.root + "/c");
    // writeEmptyVoice has already made c, so its windows and user subfolders can be made directly;
    // a result other than 0 means the tree was not fresh.
    ASSERT_EQ(mkdir(windows.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(user.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((folder.root + "/c/user").c_str(), 0700), 0);  // a letters folder
    capture = folder.root + "/played.raw";
    // With XDG_CONFIG_HOME at folder.root, the user's file is the one at folder.root/Ouvino, which
    // the "user" results below confirm; OUVINO_AUDIO sends played sound into the capture file that
    // the fast-mode probe measures.
    setenv("OUVINO_DRIVE_C", (folder.root + "/c").c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.root.c_str(), 1);
    setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
    speechLogOpen(folder.root + "/speech.log");
    // Probes that read keys take them from the scripted list, so no real keyboard is needed.
    consoleSetBackend(&scriptedKeys);
    clearKeyBuffer();
    waveSetNoWait(false);
    setBuildOptions({});
  }
  void TearDown() override {
    // Defaults are restored first, so a failed check cannot leave a switched option for tests that
    // run later in the same process.
    setBuildOptions({});
    waveClose();
    speechLogOpen("");
    consoleSetBackend(nullptr);
    for (const char* name : {"OUVINO_DRIVE_C", "XDG_CONFIG_HOME", "OUVINO_AUDIO"}) unsetenv(name);
    EXPECT_TRUE(folder.leave());
  }
  // The same settings in the user's file and the Windows folder's, each
  // with FROM naming its file.
  void configureBoth(const std::string& settings) {
    // Both files are written whole, so each call replaces anything an earlier probe left in them.
    writeFile(user + "/Ouvino.ini", "[WHERE]\nFROM=user\n" + settings);
    writeFile(windows + "/Ouvino.ini", "[WHERE]\nFROM=windows\n" + settings);
  }
  // Runs the probe once with default options and once with only this row's option switched on a
  // fresh BuildOptions, then restores the defaults; d.name is streamed so a failure names its row
  // and build.
  void check(const Difference& d) {
    setBuildOptions({});
    EXPECT_EQ(d.probe(), d.current) << d.name << ", current build";
    BuildOptions earlier;
    d.switchOn(earlier);
    setBuildOptions(earlier);
    EXPECT_EQ(d.probe(), d.earlier) << d.name << ", earlier build";
    setBuildOptions({});
  }
};

TEST_F(EarlierBuildTest, EachDifferenceAlone) {
  // The program folder is compared in ANSI because config values come back in that code page; the
  // user folder is written with a backslash, as configFolder reports it.
  const std::string program = utf8ToAnsi(programFolder()), userFolder = folder.root + "\\Ouvino";
  auto lookup = [](BuildOptions& o) { o.earlierConfigLookup = true; };
  // Builds a probe that reads one key; section and key are captured by copy so the probe outlives
  // this call.
  auto value = [](const char* section, const char* key) { return [=] { return readConfigValue(section, key); }; };
  // Wraps a reader so it runs between initSpeech and closeSpeech; enlargedLineSetup(1, 0) then
  // switches the enlarged line off, so that state does not carry into the next row.
  auto afterSpeechStart = [&](const std::function<std::string()> read) {
    return [&, read] {
      initSpeech(0, "");
      std::string result = read();
      closeSpeech();
      enlargedLineSetup(1, 0);
      return result;
    };
  };
  // The wave-ring row: at 8192 bytes a block, 100000 bytes need 13 blocks (12 × 8192 = 98304); at
  // 65534, they need 2.
  std::vector<uint8_t> sound(100000, 200);  // 9 s of 8-bit sound at 11025 per second
  // Counts battery-probe runs, so each run logs to a new file and cannot find the other build's
  // words.
  int logs = 0;

  // Rows without a code line of their own: an empty section reads FROM from [OUVINO] in the
  // earlier build ("root") and nothing in the current one; AMPLIACAO=2 from the loop's files turns
  // the enlarged line on only in the current build.
  const std::vector<Difference> differences = {
      {"the user's file, then the Windows folder's; then the program's folder", lookup,
       [&] {
         // Current build: the user's file wins, and the config folder is the user's both times;
         // earlier build: the Windows folder's file is read first, and once it is removed, the
         // program's folder is used.
         configureBoth("");
         std::string both = readConfigValue("WHERE", "FROM") + " " + configFolder();
         unlink((windows + "/Ouvino.ini").c_str());
         return both + " " + configFolder();
       },
       "user " + userFolder + " " + userFolder, "windows c:\\windows " + program},
      {"an empty section is OUVINO", lookup, value("", "FROM"), "", "root"},
      {"an \"@\" at the start and every \"@\\\" are PGMOUVINO as written", lookup,
       [&] {
         // Current: "@x" stays, each "@\" becomes the program folder, and "@@\w" gives the user
         // folder; earlier: a leading "@" and each "@\" become "@p" as written, so "@@\w" turns
         // into "@p@p\w".
         configureBoth("[OUVINO]\nFROM=root\nPGMOUVINO=@p\n[S]\nA=@x\nB=x@\\y@\\z\nC=@@\\w\n");
         return readConfigValue("S", "A") + " " + readConfigValue("S", "B") + " " + readConfigValue("S", "C");
       },
       "@x x" + program + "\\y" + program + "\\z " + userFolder + "\\w", "@px x@p\\y@p\\z @p@p\\w"},
      {"VIDEO and BRAILLE from the Windows folder's file",
       [](BuildOptions& o) { o.videoFromWindowsFolder = true; },
       [&] {
         // Current build: FONTE and MODO come from the user's file, and AMPLIF=3 is not taken,
         // giving factor 2; earlier build: all three come from the Windows folder's file.
         writeFile(user + "/Ouvino.ini", "[VIDEO]\nFONTE=User\n[BRAILLE]\nMODO=1\n");
         writeFile(windows + "/Ouvino.ini", "[VIDEO]\nFONTE=Windows\nAMPLIF=3\n[BRAILLE]\nMODO=2\n");
         loadVideoSettings();
         const VideoSettings& s = videoSettings();
         return s.fontFace + " " + std::to_string(s.brailleMode) + " " + std::to_string(s.magnifierFactor);
       },
       "User 1 2", "Windows 2 3"},
      {"mouse buttons and the wheel give keys", [](BuildOptions& o) { o.mouseKeys = false; },
       [] {
         // The current build queues 13 for the button and then 0 and 80 for the wheel turn; the
         // earlier build queues nothing.
         clearKeyBuffer();
         keyboardFocus(false, false);
         keyboardMouseButton(0);
         keyboardMouseWheel(-120);
         std::string keys;
         while (keyPressed()) keys += std::to_string(readKey()) + " ";
         return keys;
       },
       "13 0 80 ", ""},
      {"the low-vision settings turn the enlarged line on", [](BuildOptions& o) { o.lowVisionSettings = false; },
       afterSpeechStart([&] { return std::string(enlargedLineOn() ? "on" : "off"); }), "on", "off"},
      {"DIRLETRAS read straight from the Windows folder's file",
       [](BuildOptions& o) { o.lettersFromWindowsFolder = true; },
       [&] {
         // Only the user's file names DIRLETRAS; the current build adds a trailing backslash,
         // while the earlier build finds no key in the Windows folder's file and falls back to the
         // folder writeEmptyVoice made.
         writeFile(user + "/Ouvino.ini", "[TRADUTOR]\nDIRLETRAS=c:\\user\n");
         writeFile(windows + "/Ouvino.ini", "[TRADUTOR]\nVELOCIDADE=3\n");
         return afterSpeechStart([] { return lettersFolder(); })();
       },
       "c:\\user\\", "c:\\lumio\\som\\letras\\"},
      {"the line editor's battery key (Alt+F1)", [](BuildOptions& o) { o.batteryReport = false; },
       [&] {
         std::string log = folder.root + "/battery" + std::to_string(++logs) + ".log";
         speechLogOpen(log);
         // The key is followed by Enter, so readLineSpoken returns; the log is closed before it is
         // read.
         script.assign({ext(104), key(13)});
         readLineSpoken();
         speechLogOpen("");
         return std::string(readFile(log).find("battery") != std::string::npos ? "told" : "");
       },
       "told", ""},
      {"the pause after a started program", [](BuildOptions& o) { o.unlimitedReturnPause = true; },
       [&] {
         std::string pauses;
         // Current build: blanks are trimmed, and anything unreadable or out of range gives 1000;
         // earlier build: 5000 is kept, "abc" and "" give 500, and "-5" gives 0.
         for (const char* v : {" 250 ", "5000", "abc", "-5", "", "250"}) {
           configureBoth(std::string("[OUVINO]\nTEMPOESPERAPROGVOLTAR=") + v + "\n");
           pauses += std::to_string(returnPauseMs()) + " ";
         }
         return pauses;
       },
       "250 1000 1000 1000 1000 250 ", "250 5000 500 0 500 250 "},
      {"the menu's end keys", [](BuildOptions& o) { o.menuEndsOnFunctionKeysOnly = true; },
       [] {
         std::string ends;
         // In the current build each key ends the menu with its own code; in the earlier build
         // only 102 does, so the first two passes end on the ext(59) that follows.
         for (Key end : {ext(75), ext(77), ext(102)}) {
           menuCreate(1, 1, 20, 3);
           menuAdd("um");
           script.assign({end, ext(59)});
           MenuChoice choice = menuRun(1, false);
           ends += std::to_string(choice.key) + " ";
           // Keys left unread are dropped so they cannot end the next pass's menu.
           script.clear();
           menuFree();
         }
         return ends;
       },
       "75 77 102 ", "59 59 102 "},
      {"the wave ring: 16 blocks of 8192 bytes or 4 of 65534", [](BuildOptions& o) { o.waveLargeBlocks = true; },
       [&] {
         // Blocks are counted right after the play starts, before any is played; see the numbers
         // at sound.
         wavePlayData(sound.data(), sound.size(), 11025, 1, 8);
         std::string queued = std::to_string(waveQueuedBlocks());
         waveClose();
         return queued;
       },
       "13", "2"},
      {"stopping closes the device", [](BuildOptions& o) { o.waveStopCloses = true; },
       [&] {
         // The current build keeps the capture device open after stopping, while the earlier one
         // closes it and the name comes back empty.
         wavePlayData(sound.data(), 1000, 11025, 1, 8);
         waveStop();
         std::string open = audioBackendName(AudioStream::Wave);
         waveClose();
         return open;
       },
       "capture", ""},
      {"the fast mode plays the \"rapido\\\" version", [](BuildOptions& o) { o.waveFastFiles = false; },
       [&] {
         // Builds a file whose data chunk holds n bytes of 200; the length goes in two bytes with
         // the upper two zero, so n must stay below 65536.
         auto wav = [](size_t n) {
           std::string data(n, char(200));
           std::string h = "RIFF....WAVEfmt " + std::string("\x10\0\0\0\x01\0\x01\0\x11\x2B\0\0\x11\x2B\0\0\x01\0\x08\0", 20);
           return h + "data" + std::string(1, char(n & 0xFF)) + std::string(1, char(n >> 8)) + std::string(2, '\0') + data;
         };
         // With compressed play on, the current build plays rapido/a.wav, so the capture grows by
         // exactly 700 bytes; before is taken first because the capture file keeps growing across
         // runs.
         mkdir("rapido", 0700);
         writeFile("a.wav", wav(3000));
         writeFile("rapido/a.wav", wav(700));
         waveSetCompressPlay(true);
         size_t before = readFile(capture).size();
         wavePlayFile("a.wav");
         waveSetCompressPlay(false);
         waveClose();
         return std::to_string(readFile(capture).size() - before == 700);
       },
       "1", "0"},
      {"the liaison skips a leading \">\"", [](BuildOptions& o) { o.liaisonSkipsStressMark = false; },
       [] {
         // releaseExceptions runs so no exception table loaded elsewhere can respell the words;
         // the size check returns an empty string rather than indexing past a short result.
         writeFile("rules.nrl", "(R)%=r2\n(R)=r\n(M)=m\n(A)=a\n(V)=v\n(E)=e\n");
         loadLetterRules("rules.nrl");
         releaseExceptions();
         std::vector<std::string> lines = transcribeWords({"551|mar", "552|ave"});
         return lines.size() > 3 ? lines[2] + " " + lines[3] : "";
       },
       ">a r", ">a r2"},
      // Stored as a rule, the line still changes no transcription: its left
      // context begins with a ";", which no word holds.
      {"\";\" lines of the recorded voice's rules are comments", [](BuildOptions& o) { o.ruleFileComments = false; },
       [] {
         // Lines end in CRLF; the earlier build keeps ";(M)=X" as a third rule beside (M) and (A).
         writeFile("regras.rgr", ";(M)=X\r\n(M)=m\r\n(A)=a\r\n; a note\r\n");
         loadRecordedVoiceRules("regras.rgr");
         std::string result = std::to_string(recordedVoiceRuleCount()) + " " + transcribeForRecordedVoice("a;ma");
         releaseRecordedVoiceRules();
         return result;
       },
       "2 [a][ /_;][m/a]", "3 [a][ /_;][m/a]"},
  };
  for (const Difference& d : differences) {
    // The same starting files for every row, so each result depends only on that row's option.
    configureBoth("[OUVINO]\nFROM=root\n[TRADUTOR]\nDIRLETRAS=c:\\user\n[BAIXAVISAO]\nAMPLIACAO=2\n");
    check(d);
  }
}

}  // namespace
