/*
 * Tests the diphone voice against a drive c: built in a temporary folder, whose index and data
 * files give every unit's samples one byte value of its own, and whose letter recordings are wave
 * files of values from 200 up. A player hook keeps each buffer the voice plays, and heard() turns
 * the samples back into runs of label and count, with 128 as silence and any other unlabelled
 * value as noise. Each test writes units, opens the voice, speaks a notation and compares the
 * runs. The speech profile 3 in the configuration file sets the cut, the share kept and the word
 * gap; SetUp installs the headless console and the hook, and TearDown undoes both and restores the
 * profile.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/terminal/terminal_input.h"
#include "speech/diphone_voice.h"
#include "speech/synth.h"
#include "temp_folder.h"

namespace {

// What the voice played: one entry per full buffer.
std::vector<std::vector<uint8_t>> played;
// When set, recordPiece pushes a key as the first buffer arrives, so a test can press a key in the
// middle of the sound.
bool keyDuringFirstPiece = false;

std::string watched;  // the names the watcher heard, blank-separated

void watchName(const std::string& name) { watched += (watched.empty() ? "" : " ") + name; }

// played.size() therefore counts the buffers, and each entry holds its own copy of the samples.
void recordPiece(const uint8_t* samples, size_t count) {
  played.emplace_back(samples, samples + count);
  if (keyDuringFirstPiece && played.size() == 1) pushKey('x');
}

// The byte value a unit's samples hold is not stored here; writeUnits assigns it and records it in
// labels.
struct Unit {
  std::string name;  // as in the index, upper case
  int samples;
};

// Drive c: with the letters and diphone folders at their default places and
// the configuration folder under XDG_CONFIG_HOME.  Every unit and recording
// is filled with a value of its own (below the noise's 88..167), so the
// samples played tell which unit gave them and how many it gave.
class DiphoneVoiceTest : public ::testing::Test {
 protected:
  TempFolder temp;
  std::string letters, diphones, configFile;
  // Sample byte value to the name of the unit or recording that wrote it; heard() uses it, and it
  // grows over a test unless cleared.
  std::map<uint8_t, std::string> labels;
  // Kept so TearDown gives back whatever backend was in use before.
  const ConsoleBackend* previousBackend = nullptr;

  void SetUp() override {
    ASSERT_TRUE(temp.enter("diphone_voice_test"));
    std::string c = temp.root + "/c";
    letters = c + "/lumio/som/letras";
    diphones = c + "/lumio/som/difones";
    // Each mkdir must succeed, so every folder is new and each parent is made before its child.
    for (const std::string& f : {c, c + "/lumio", c + "/lumio/som", letters, diphones, temp.root + "/xdg",
                                 temp.root + "/xdg/Ouvino"})
      ASSERT_EQ(mkdir(f.c_str(), 0700), 0);
    configFile = temp.root + "/xdg/Ouvino/Ouvino.ini";
    setenv("OUVINO_DRIVE_C", c.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp.root + "/xdg").c_str(), 1);
    previousBackend = &consoleBackend();
    consoleSetBackend(&headlessConsoleBackend);
    keyInputUseDescriptor(-1);
    // An empty key buffer, so keyPressed later reports only keys the tests push.
    clearKeyBuffer();
    // No cut, no share kept, and a word gap of 250, which the pause cases turn into 200 samples of
    // silence.
    useProfile(0, 0, 250);
    played.clear();
    keyDuringFirstPiece = false;
    // All sound goes to recordPiece instead of being played; TearDown takes the hook away again.
    diphoneSetPlayer(recordPiece);
    diphoneResetStats();
  }
  void TearDown() override {
    diphoneClose();
    diphoneSetPlayer(nullptr);
    clearKeyBuffer();
    useProfile(400, 0, 100);  // the profile before any is read
    consoleSetBackend(previousBackend);
    unsetenv("OUVINO_DRIVE_C");
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(temp.leave());
  }

  // The configuration: the speech profile 3 and, optionally, TRADUTOR keys.
  void useProfile(int cut, int keep, int wordGap, const std::string& tradutor = "") {
    // The TRADUTOR lines are written as given, so each must end in its own newline; the
    // synthesizer keys carry the suffix 3 that readSpeechProfile(3) reads.
    writeFile(configFile, "[TRADUTOR]\n" + tradutor + "[SINTETIZADOR]\nCORTEFON3=" + std::to_string(cut) +
                              "\nSOBRAFON3=" + std::to_string(keep) +
                              "\nINTERPAL3=" + std::to_string(wordGap) + "\n");
    readSpeechProfile(3);
  }

  // A 15-byte index record: byte 0 the name length (or lengthByte), the name from byte 1, the
  // sample count as two little-endian bytes at 9 and the data offset as four at 11. For example,
  // "$KA", 10, 0 gives byte 0 = 3, "$KA" at 1..3 and byte 9 = 10.
  static std::string record(const std::string& name, int samples, uint32_t offset, int lengthByte = -1) {
    std::string r(15, '\0');
    r[0] = static_cast<char>(lengthByte < 0 ? name.size() : lengthByte);
    r.replace(1, name.size(), name);
    for (int i = 0; i < 2; ++i) r[9 + i] = static_cast<char>(samples >> 8 * i);
    for (int i = 0; i < 4; ++i) r[11 + i] = static_cast<char>(offset >> 8 * i);
    return r;
  }

  // Writes the index (sorted as the voice expects) and the data file; unit
  // k's samples are all k + 1.
  void writeUnits(std::vector<Unit> units, const std::string& extraIndexBytes = "") {
    // Plain string order sorts by byte, so "$A" < "$AE" < "$E": a name comes before the longer
    // names it begins.
    std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.name < b.name; });
    std::string index, data;
    for (const Unit& u : units) {
      // The first label gets value 1 and each later one the next number, so values stay far below
      // the noise's 88 for the unit counts used here.
      uint8_t value = static_cast<uint8_t>(labels.size() + 1);
      labels[value] = u.name;
      // The offset is the data length before this unit is appended, so units lie back to back in
      // name order.
      index += record(u.name, u.samples, static_cast<uint32_t>(data.size()));
      data.append(u.samples, static_cast<char>(value));
    }
    writeFile(diphones + "/DIFONES2.IND", index + extraIndexBytes);
    writeFile(diphones + "/DIFONES2.DIF", data);
  }

  void openUnits(const std::vector<Unit>& units) {
    writeUnits(units);
    // 0 is the result of an open that found everything.
    ASSERT_EQ(diphoneOpenWithoutRules(), 0);
  }

  static std::string wave(const std::string& chunks) {
    // A fmt chunk whose length field is 16 and whose body is sixteen 0x01 bytes.
    std::string fmt = std::string("fmt ") + std::string("\x10\0\0\0", 4) + std::string(16, '\x01');
    // The RIFF length is left zero; "WAVE" ends at byte 12, where the fmt tag begins, the spot the
    // "no fmt" case overwrites.
    return "RIFF" + std::string(4, '\0') + "WAVE" + fmt + chunks;
  }
  // The length is given apart from the body, so a chunk can claim more bytes than it holds.
  static std::string chunk(const std::string& tag, const std::string& body, size_t length) {
    std::string size(4, '\0');
    for (int i = 0; i < 4; ++i) size[i] = static_cast<char>(length >> 8 * i);
    return tag + size + body;
  }
  // The recording of a character code, its samples of a value of their own.
  void writeRecording(int code, int samples) {
    // Values start at 200 plus the labels already made, above both the units' values and the noise
    // range.
    uint8_t value = static_cast<uint8_t>(200 + labels.size());
    labels[value] = "_" + std::to_string(code);
    std::string body(samples, static_cast<char>(value));
    writeFile(letters + "/_" + std::to_string(code) + ".wav", wave(chunk("data", body, body.size())));
  }

  // All that was played, as runs "label*count": a unit's or a recording's
  // name, "." for silence, "~" for noise.
  std::string heard() const {
    std::string out, label;
    long count = 0;
    for (const auto& piece : played)
      for (uint8_t s : piece) {
        auto known = labels.find(s);
        std::string here = known != labels.end() ? known->second : s == 128 ? "." : "~";
        // label and count carry over from one buffer to the next, so a unit split across two
        // buffers still reads as one run.
        if (here != label && count > 0) out += (out.empty() ? "" : " ") + label + "*" + std::to_string(count);
        if (here != label) count = 0;
        label = here;
        ++count;
      }
    if (count > 0) out += (out.empty() ? "" : " ") + label + "*" + std::to_string(count);
    return out;
  }
  std::string speak(const std::string& notation) {
    // Cleared first, so heard() reports only this notation.
    played.clear();
    diphoneSpeak(notation);
    return heard();
  }
};

TEST_F(DiphoneVoiceTest, OpenFailsWhenAPartOfTheVoiceIsMissing) {
  struct { const char* name; std::string removed; int expected; } cases[] = {
      {"letters folder", "/c/lumio/som/letras", 1},
      {"diphone folder", "/c/lumio/som/difones", 1},
      {"index", "/c/lumio/som/difones/DIFONES2.IND", 1},
      {"data", "/c/lumio/som/difones/DIFONES2.DIF", 1},
      {"alias file", "/c/lumio/som/difones/portug.exc", 2},
      {"rule file", "/c/lumio/som/difones/regras.rgr", 2},
  };
  // Every case writes a whole voice and then removes one part: a missing folder, index or data
  // file makes the open return 1, and a missing alias or rule file makes it return 2.
  for (const auto& c : cases) {
    writeUnits({{"$KA", 10}});
    writeFile(diphones + "/regras.rgr", "(A)=a\n");
    writeFile(diphones + "/portug.exc", "voce=vose\n");
    ASSERT_EQ(std::system(("rm -rf '" + temp.root + c.removed + "'").c_str()), 0);
    EXPECT_EQ(diphoneOpen(), c.expected) << c.name;
    diphoneSpeak("[ka]");
    EXPECT_TRUE(played.empty()) << c.name << ": a voice that did not open says nothing";
    // One of the two folders was not removed, so one of these mkdir calls fails; their results are
    // ignored.
    for (const std::string& f : {letters, diphones}) mkdir(f.c_str(), 0700);
  }
}

// Needs the transcription's loaders: it passes once they read the two files.
TEST_F(DiphoneVoiceTest, OpenWithRulesAndAliasesSpeaks) {
  writeUnits({{"$KA", 10}});
  writeFile(diphones + "/regras.rgr", "; the letter a\n(A)=a\n");
  writeFile(diphones + "/portug.exc", "voce=vose\n");
  ASSERT_EQ(diphoneOpen(), 0);
  EXPECT_EQ(speak("[ka]"), "$KA*10");
}

TEST_F(DiphoneVoiceTest, ReopeningReplacesTheUnitsAndClosingSilences) {
  openUnits({{"$KA", 10}});
  EXPECT_EQ(speak("[ka]"), "$KA*10");
  // Cleared so the new units are numbered from 1 again and the old names are not reported.
  labels.clear();
  openUnits({{"$KA", 20}, {"$PE", 5}});
  EXPECT_EQ(speak("[ka pe]"), "$KA*20 $PE*5");
  diphoneClose();
  // Once closed, speaking plays nothing at all.
  EXPECT_EQ(speak("[ka]"), "");
}

TEST_F(DiphoneVoiceTest, FoldersComeFromTheConfigurationOfTheOpen) {
  // Ninety letters after "c:\" make the folder longer than 80 characters.
  const std::string longFolder = "c:\\" + std::string(90, 'p');
  struct { std::string tradutor, letters, diphones; int opened; } cases[] = {
      {"", "c:\\lumio\\som\\letras\\", "c:\\lumio\\som\\difones\\", 0},
      {"dirLetras=c:\\lumio\\som\\letras\\\nDIRDIFONES=c:\\lumio\\som\\difones\n", "c:\\lumio\\som\\letras\\",
       "c:\\lumio\\som\\difones\\", 0},
      {"dirLetras=" + longFolder + "\n", longFolder.substr(0, 80) + "\\", "c:\\lumio\\som\\difones\\", 1},
  };
  writeUnits({{"$KA", 10}});
  for (const auto& c : cases) {
    useProfile(0, 0, 250, c.tradutor);
    EXPECT_EQ(diphoneOpenWithoutRules(), c.opened) << c.tradutor;
    // Changing the configuration after the open does not change the folders reported, which are
    // those read by the open.
    useProfile(0, 0, 250, "dirLetras=c:\\outra\nDIRDIFONES=c:\\outra\n");
    EXPECT_EQ(diphoneLettersFolder(), c.letters) << c.tradutor;
    EXPECT_EQ(diphoneFolder(), c.diphones) << c.tradutor;
  }
}

TEST_F(DiphoneVoiceTest, PausesWordGapsAndTokens) {
  openUnits({{"$KA", 10}, {"$KAZA", 12}, {"$R", 3}, {"$RR", 4}});
  writeRecording(84, 6);
  writeRecording(98, 7);
  // Silence by mark: "," 4000, ";" 6000, "." and ":" 8000. The nine r's play as one $R of 3 and
  // then four $RR of 4, that is 16, before the gap.
  struct { const char* notation; const char* heard; } cases[] = {
      {"_,", ".*4000"},
      {"[_.]", ".*8000"},
      {"_;", ".*6000"},
      {"_:", ".*8000"},
      {"[ka][ka]", "$KA*10 .*200 $KA*10"},       // a gap of 250 is two blocks of 100
      {"[ka ka]", "$KA*20"},                     // no gap after a blank
      {"[ka/za]", "$KAZA*12"},                   // "/" joins short units
      {"[rrrrrrrrr/ka]", "$R*3 $RR*16 .*200 $KA*10"},  // and ends a long token
      {"[ /_b]", "_98*7"},                       // "_" takes the next character
      {"[|]", "_84*6"},                          // the hyphen mark speaks as its T
  };
  for (const auto& c : cases) EXPECT_EQ(speak(c.notation), c.heard) << c.notation;
}

TEST_F(DiphoneVoiceTest, TokensSplitIntoGroups) {
  // Units of 1001 samples show the cuts: "$KA" plays 600 before "$AW", and "$A" plays 700 before
  // "$S", while "$KA" before "$S" plays whole.
  openUnits({{"$B", 500}, {"$RA", 1001}, {"$TCHA", 11}, {"$DJA", 12}, {"$NHA", 13}, {"$RRA", 14},
             {"$KSA", 15}, {"$KA", 1001}, {"$L", 16}, {"$RR", 17}, {"$AW", 1001}, {"$MACIRC", 1001},
             {"$AWTIL", 1001}, {"$AYCIRC", 1001}, {"$A", 1001}, {"$S", 1001}});
  writeRecording(115, 9);
  struct { const char* notation; const char* heard; } cases[] = {
      {"[bra]", "$B*500 $RA*1001"},
      {"[tcha]", "$TCHA*11"},
      {"[dja]", "$DJA*12"},
      {"[nha]", "$NHA*13"},
      {"[rra]", "$RRA*14"},
      {"[ksa]", "$KSA*15"},
      {"[kal]", "$KA*1001 $L*16"},
      {"[karr]", "$KA*1001 $RR*17"},
      {"[kaw]", "$KA*600 $AW*1001"},
      {"[ma~w]", "$MACIRC*600 $AWTIL*1001"},
      {"[ma^y]", "$MACIRC*600 $AYCIRC*1001"},
      {"[a~w]", "$AWTIL*1001"},
      {"[as]", "$A*700 $S*1001"},
      {"[kas]", "$KA*1001 $S*1001"},
      {"[_s]", "_115*9"},
  };
  for (const auto& c : cases) EXPECT_EQ(speak(c.notation), c.heard) << c.notation;
}

TEST_F(DiphoneVoiceTest, MissingUnitsAreSplitIntoSmallerOnes) {
  // With no unit for the whole group, pieces are played: "$kaCIRC" becomes $K cut from 500 to 450
  // followed by the whole $ACIRC, and "$pa" becomes $P cut from 1001 to 900 followed by $A. A
  // tilde's second piece is "$NN".
  openUnits({{"$K", 500}, {"$ACIRC", 1001}, {"$P", 1001}, {"$A", 1001}, {"$PU", 1001}, {"$NN", 1001},
             {"$PACIRC", 1001}});
  struct { const char* notation; const char* heard; } cases[] = {
      {"[ka^]", "$K*450 $ACIRC*1001"},     // "$kaCIRC"
      {"[pa]", "$P*900 $A*1001"},          // final vowel
      {"[pu~]", "$PU*900 $NN*900"},        // "$puTIL"
      {"[pa~]", "$PACIRC*900 $NN*900"},    // "$paTIL"
      {"[e^]", ""},                        // "$eCIRC": nothing fits
  };
  for (const auto& c : cases) EXPECT_EQ(speak(c.notation), c.heard) << c.notation;
}

TEST_F(DiphoneVoiceTest, UnstressedUnitsAreCutButKeepTheProfilesShare) {
  // Cut 400, keep 300, gap 100. "$KA" goes 1000 - 400 = 600; "$PE" would go to 200 but is held at
  // 300; "$TU", already shorter than 300, stays at 250.
  useProfile(400, 300, 100);
  openUnits({{"$KA", 1000}, {"$PE", 600}, {"$TU", 250}, {"$A", 1000}, {"$PACIRC", 1000}, {"$NN", 1000}});
  struct { const char* notation; const char* heard; } cases[] = {
      {"[ka]", "$KA*600"},
      {"[pe]", "$PE*300"},
      {"[tu]", "$TU*250"},
      {"[a]", "$A*1000"},                   // two-character names keep all
      {"[kA]", "$KA*1000"},                 // stressed
      {"[kA pe]", "$KA*1000 $PE*300"},      // after the stress the cut is back
      {"[pa~]", "$PACIRC*900 $NN*540"},     // the tilde's split: stressed, then not
      {"[pA~]", "$PACIRC*900 $NN*540"},     // even in a stressed group
  };
  for (const auto& c : cases) EXPECT_EQ(speak(c.notation), c.heard) << c.notation;
}

TEST_F(DiphoneVoiceTest, ShortMissingUnitIsNoise) {
  // "$E" is not in the index, and a short missing name becomes noise rather than being dropped.
  openUnits({{"$KA", 10}});
  speak("[e]");
  ASSERT_EQ(played.size(), 1u);
  const std::vector<uint8_t>& noise = played[0];
  // The noise is 300 samples long, in the range 88..167, and not a single repeated value.
  ASSERT_EQ(noise.size(), 300u);
  EXPECT_TRUE(std::all_of(noise.begin(), noise.end(), [](uint8_t s) { return s >= 88 && s <= 167; }));
  EXPECT_NE(std::count(noise.begin(), noise.end(), noise[0]), 300) << "noise is not one value";
}

TEST_F(DiphoneVoiceTest, StatisticsCountOneOutcomePerName) {
  openUnits({{"$KA", 10}});
  writeRecording(98, 7);
  // The name found is $ka, the noise is e, the drop is e^, the recording played is _b, and the
  // missing recording is _c.
  speak("[ka e e^ _b _c _");  // a lone "_" at the end names nothing
  DiphoneStats s = diphoneStats();
  EXPECT_EQ(s.found, 1);
  EXPECT_EQ(s.noise, 1);
  EXPECT_EQ(s.dropped, 1);
  EXPECT_EQ(s.recordings, 1);
  EXPECT_EQ(s.missingRecordings, 1);
  // Only played samples count: 10 from $KA, 300 of noise, and 7 from the recording.
  EXPECT_EQ(s.samples, 10 + 300 + 7);
  diphoneResetStats();
  EXPECT_EQ(diphoneStats().found, 0);
}

// The names a notation needs, found or not: never the pieces of a split.
TEST_F(DiphoneVoiceTest, TheWatcherHearsTheNamesGroupsAskFor) {
  openUnits({{"$K", 5}, {"$ACIRC", 5}, {"$P", 5}, {"$A", 5}});
  struct { const char* notation; const char* names; } cases[] = {
      {"[ka^ma]", "$kaCIRC $ma"},  // split into "$k" "$aCIRC"; "$ma" is noise
      {"[pA]", "$pA"},             // split into "$p" "$A"
      {"[ /_b pa~w]", "_98 $paCIRC $awTIL"},
  };
  diphoneSetNameWatcher(watchName);
  for (const auto& c : cases) {
    watched.clear();
    speak(c.notation);
    EXPECT_EQ(watched, c.names) << c.notation;
  }
  // Without a watcher, nothing more is reported.
  diphoneSetNameWatcher(nullptr);
  watched.clear();
  speak("[ka]");
  EXPECT_EQ(watched, "");
}

TEST_F(DiphoneVoiceTest, IndexIsSearchedByBisectionInItsOwnOrder) {
  std::vector<Unit> units = {{"$A", 1}, {"$AE", 2}, {"$AEI", 3}, {"$AEIO", 4}, {"$AEIOUAE", 5}, {"$E", 6},
                             {"$EA", 7}, {"$I", 8},  {"$O", 9},    {"$U", 10},   {"$UA", 11}};
  openUnits(units);
  // Eleven units whose names begin one another; each one is found only if the search follows the
  // index's byte order.
  EXPECT_EQ(speak("[a ae aei aeio aeiouae e ea i o u ua]"),
            "$A*1 $AE*2 $AEI*3 $AEIO*4 $AEIOUAE*5 $E*6 $EA*7 $I*8 $O*9 $U*10 $UA*11");
  EXPECT_EQ(diphoneStats().found, 11);
}

TEST_F(DiphoneVoiceTest, OddIndexRecordsAreReadSafely) {
  // A name length of 200 is taken as 8; a last record cut short is no record
  // (its name "$O" would otherwise be found).
  std::string longName = record("$AEIOUAE", 5, 3, 200);
  // Nine bytes keep the length byte and the name but lose the counts, so the tail is shorter than
  // a record.
  std::string cutShort = record("$O", 2, 0).substr(0, 9);
  writeFile(diphones + "/DIFONES2.IND", record("$A", 3, 0) + longName + cutShort);
  // $A's three samples of value 1, then $AEIOUAE's five of value 2 from offset 3.
  writeFile(diphones + "/DIFONES2.DIF", std::string(3, '\x01') + std::string(5, '\x02'));
  labels = {{1, "$A"}, {2, "$AEIOUAE"}};
  ASSERT_EQ(diphoneOpenWithoutRules(), 0);
  // The full eight-letter name is matched although its length byte said 200.
  EXPECT_EQ(speak("[a aeiouae]"), "$A*3 $AEIOUAE*5");
  speak("[o]");
  // "$O" counts as noise, so the cut-short tail was not read as a unit.
  EXPECT_EQ(diphoneStats().noise, 1);
}

TEST_F(DiphoneVoiceTest, ReadingPastTheDataFileTakesWhatIsThere) {
  // $KA claims 50 samples from offset 2 of a 10-byte file; $PE starts beyond the end.
  writeFile(diphones + "/DIFONES2.IND", record("$KA", 50, 2) + record("$PE", 5, 100));
  writeFile(diphones + "/DIFONES2.DIF", std::string(10, '\x01'));
  labels = {{1, "$KA"}};
  ASSERT_EQ(diphoneOpenWithoutRules(), 0);
  // $KA gives the 8 bytes that exist, and $PE plays neither samples nor noise.
  EXPECT_EQ(speak("[ka pe]"), "$KA*8");
}

TEST_F(DiphoneVoiceTest, RecordingsArePlayedFromTheirDataChunk) {
  openUnits({});
  // 0xC8 is 200, labelled as the recording of code 65, the letter A.
  const std::string body(5, '\xC8');
  labels[0xC8] = "_65";
  struct { const char* name; std::string file; const char* heard; bool played; } cases[] = {
      {"plain", wave(chunk("data", body, 5)), "_65*5", true},
      {"chunk before data", wave(chunk("LIST", "abc", 3) + chunk("data", body, 5)), "_65*5", true},
      {"no RIFF", "RIFX" + wave(chunk("data", body, 5)).substr(4), "", false},
      {"no fmt", wave(chunk("data", body, 5)).replace(12, 4, "fmx "), "", false},
      {"data runs past the end", wave(chunk("data", body, 6)), "", false},
      {"chunk runs past the end", wave(chunk("LIST", "abc", 300) + chunk("data", body, 5)), "", false},
      {"no data", wave(chunk("LIST", "abc", 3)), "", false},
  };
  for (const auto& c : cases) {
    writeFile(letters + "/_65.wav", c.file);
    diphoneResetStats();
    EXPECT_EQ(speak("[_A]"), c.heard) << c.name;
    EXPECT_EQ(diphoneStats().recordings, c.played ? 1 : 0) << c.name;
    EXPECT_EQ(diphoneStats().missingRecordings, c.played ? 0 : 1) << c.name;
  }
}

TEST_F(DiphoneVoiceTest, LongSpeechIsPlayedInPiecesWithoutLoss) {
  openUnits({{"$KA", 30000}, {"$KE", 30000}, {"$KI", 30000}});
  // A buffer holds 60000 samples: the first two units fill one, and the third goes into a second.
  EXPECT_EQ(speak("[ka ke ki]"), "$KA*30000 $KE*30000 $KI*30000");
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].size(), 60000u);
  EXPECT_EQ(played[1].size(), 30000u);

  writeRecording(66, 70000);  // one append longer than the buffer is cut to it
  EXPECT_EQ(speak("[ka _B]"), "$KA*30000 _66*63956");
  EXPECT_EQ(played.size(), 2u);
}

TEST_F(DiphoneVoiceTest, AKeyDuringTheSoundStopsTheWholeText) {
  // The key arrives while the first buffer is being delivered; the units that would follow it are
  // never played.
  openUnits({{"$KA", 30000}, {"$KE", 30000}, {"$KI", 30000}, {"$KO", 30000}});
  keyDuringFirstPiece = true;
  EXPECT_EQ(speak("[ka ke ki ko]"), "$KA*30000 $KE*30000");
  EXPECT_EQ(played.size(), 1u);
  EXPECT_TRUE(keyPressed()) << "the key stays for its reader";
}

}  // namespace
