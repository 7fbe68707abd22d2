// The prosody file and the diphone list as the engine loads them, and the
// three stages built on them: words and keys, patterns, MBROLA lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tts/prosody.h"
#include "temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

// Collects each message the loader reports; SetUp clears it, and a case that checks the messages
// clears it first, so only that case's output is compared.
std::vector<std::string> messages;
void keepMessage(const std::string& message) { messages.push_back(message); }

// The string literals are split after each \x escape because a following hex letter, such as the D
// of "DIA", would otherwise be read as part of the escape.
const std::string kDuracao = "[DURA\xC7\xC3O]", kProsodia = "[PROS\xD3" "DIA]";

// Durations, keys and patterns for the stage tests; every pitch digit is
// 100 % of 230 Hz but 9 (no point) and 1, 2 (80 %, 90 %).
const std::string kProsody = kDuracao + "\n"
                             "; durations in ms\n"
                             "a = 80\n"
                             "b=100\n"
                             "s = 60\n"
                             "y = 40\n"
                             "_ = 10\n"
                             "__ = 200\n"
                             "_, = 150\n"
                             "tS = 90\n"
                             "\n"
                             "[CHAVES]\n"
                             "o = ar\n"
                             "que=qu\n"
                             "* a comment\n"
                             + kProsodia + "\n"
                             "HERTZ=230\n"
                             "TABHERTZ=100,80,90,100,100,100,100,100,100,0\n"
                             "|AR| = 351\n"
                             "|XX|.. = ?42\n"
                             "|QU|=911\n";

// Each test starts in a fresh temporary folder with kProsody and a small diphone list loaded, and
// with messages routed into the messages vector.
class ProsodyTest : public ::testing::Test {
 protected:
  TempFolder folder;
  void SetUp() override {
    ASSERT_TRUE(folder.enter("prosody"));
    messages.clear();
    prosodySetMessageSink(keepMessage);
    writeFile("p.pro", kProsody);
    // The list mixes a comment, a pair separated by a space, an entry starting with '!' and an
    // entry with padding on both sides, so these line forms pass through loadDiphoneList.
    writeFile("d.dfn", "; the voice's diphones\n_-_\n_-a\na-_\na-a\na s\n!b-b\ns-_\n_-s\nb-y\ny-a\nr2-_\n  tS-a  \n");
    ASSERT_TRUE(loadProsody("p.pro"));
    ASSERT_TRUE(loadDiphoneList("d.dfn"));
  }
  void TearDown() override {
    // Clearing the sink sends later messages back to the message box, so a message from one test
    // cannot reach the next test's vector.
    prosodySetMessageSink(nullptr);
    releaseDiphoneList();
    EXPECT_TRUE(folder.leave());
  }
};

// Each malformed file must make loadProsody fail with exactly one message, and that message must
// name the faulty line where there is one.
TEST_F(ProsodyTest, MalformedFilesFailWithTheirMessages) {
  const std::string durations = kDuracao + "\na=80\n", keys = "[CHAVES]\nx=yy\n", pitch = kProsodia + "\nHERTZ=200\n";
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  } cases[] = {
      {"no durations", keys + pitch, "Dura\xE7\xE3o dos difones errada ou ausente"},
      {"duration without =", kDuracao + "\na 80\n" + keys + pitch, "Configura\xE7\xE3o da pros\xF3" "dia: fonema errado: a 80"},
      {"no keys", durations + pitch, "Pros\xF3" "dia: palavras chaves ausentes"},
      {"key without =", durations + "[CHAVES]\nxyy\n" + pitch, "Configura\xE7\xE3o da pros\xF3" "dia: chave errada: xyy"},
      {"no patterns", durations + keys, "Pros\xF3" "dia: especifica\xE7\xF5" "es ausentes"},
      {"pattern without =", durations + keys + kProsodia + "\n|AR|\n",
       "Configura\xE7\xE3o da pros\xF3" "dia: chave errada: |AR|"},
      {"nine pitch percentages", durations + keys + kProsodia + "\nTABHERTZ=1,2,3,4,5,6,7,8,9\n",
       "Configura\xE7\xE3o da pros\xF3" "dia: valor errado: TABHERTZ=1,2,3,4,5,6,7,8,9"},
      {"base pitch not a number", durations + keys + kProsodia + "\nHERTZ=alto\n",
       "Configura\xE7\xE3o da pros\xF3" "dia: valor errado: HERTZ=alto"},
  };
  for (const Case& c : cases) {
    messages.clear();
    writeFile("bad.pro", c.file);
    EXPECT_FALSE(loadProsody("bad.pro")) << c.what;
    EXPECT_EQ(messages, Lines{c.message}) << c.what;
  }
  messages.clear();
  EXPECT_FALSE(loadProsody("missing.pro"));
  EXPECT_EQ(messages, Lines{"Configura\xE7\xE3o da pros\xF3" "dia n\xE3o foi achada"});

  // A duration that is not a number is told and taken as 100 ms; the file loads.
  messages.clear();
  // The single bad duration is reported, but loading goes on, so the pitch section that follows is
  // still read and sets the base pitch to 200.
  writeFile("soft.pro", kDuracao + "\na=muito\n" + keys + pitch);
  EXPECT_TRUE(loadProsody("soft.pro"));
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(phonemeDuration("a"), 100);
  EXPECT_EQ(prosodyBasePitch(), 200);
  EXPECT_FALSE(loadDiphoneList("missing.dfn"));
}

// A message goes to the sink set, else to the program's message box.
TEST_F(ProsodyTest, MessagesGoToTheSinkElseToTheMessageBox) {
  writeFile("bad.pro", "[CHAVES]\nx=yy\n");
  ProsodyMessageSink programBox = prosodySetMessageBox(keepMessage);
  // This sink fails the test if it is ever called. Clearing it on the next line must send messages
  // to the box and never to this sink.
  prosodySetMessageSink([](const std::string&) { ADD_FAILURE() << "the sink was set back to the box"; });
  prosodySetMessageSink(nullptr);
  EXPECT_FALSE(loadProsody("bad.pro"));
  EXPECT_EQ(messages.size(), 1u) << "the box did not get the message";
  prosodySetMessageBox(programBox);
  // The vector is static so that the lambda, which captures nothing, can still reach it.
  static std::vector<std::string> sunk;
  prosodySetMessageSink([](const std::string& m) { sunk.push_back(m); });
  EXPECT_FALSE(loadProsody("bad.pro"));
  EXPECT_EQ(sunk, messages) << "the sink set did not get the same message";
}

// Each word is tagged with its key in brackets. The match ignores case, so "O" finds key o and
// becomes [AR]. A word with no key gets [XX], and punctuation marks get tags of their own.
TEST_F(ProsodyTest, WordsKeysAndPatterns) {
  struct Case {
    const char* text;
    Lines entries;
  } cases[] = {
      {"Fim.", {"[--]", "[XX]Fim", "[..].", "[--]"}},
      {"... ", {"[--]", "[.-].", "[--]"}},
      {"O que, n\xE3o?", {"[--]", "[AR]O", "[QU]que", "[,,],", "[XX]n\xE3o", "[??]?", "[--]"}},
      {"a-b", {"[--]", "[XX]a", "[--]-", "[XX]b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitWords(c.text), c.entries) << c.text;

  // "?42" carries the digit the word before ended on.
  EXPECT_EQ(assignPatterns({"[--]", "[AR]o", "[XX]fim", "[..].", "[--]"}, true),
            (Lines{"555|", "351|o", "142|fim", "555|.", "555|"}));
  // With only the boundary before it, ? takes the 5 of 555 and becomes 542.
  EXPECT_EQ(assignPatterns({"[--]", "[XX]fim", "[..]."}, true), (Lines{"555|", "542|fim", "555|."}));
  // With the flag false, every word gets 555 and the empty entry is dropped.
  EXPECT_EQ(assignPatterns({"[AR]o", "", "[QU]que"}, false), (Lines{"555|o", "555|que"}));
}

// Worked numbers: stress scales the rest of the word by 1.45, so 60 becomes 87 and 80 becomes 116.
// Pitch digit 1 is 80 % of 230, which is 184. Factor 2.0 gives 460 Hz and factor 0.5 turns 80 ms
// into 40. A word of fourteen letters has its unstressed a set to 64, which is 80 × 0.8, and a
// word of ten letters to 72, which is 80 × 0.9.
TEST_F(ProsodyTest, PhoneLinesDurationsPitchAndFillers) {
  struct Case {
    const char* what;
    Lines lines;
    double pitch, duration;
    Lines out;
  } cases[] = {
      {"pitch points at the word's start, stress and end", {";351|asa", "a", ">s", "a", ""}, 1.0, 1.0,
       {";asa", "a 80 50 230", "s 87 80 230", "_ 50", "a 116 50 184", ""}},
      {"factors", {";555|a", "a", "__"}, 2.0, 0.5, {";a", "a 40 50 460", "_ 100"}},
      {"stress lengthens the rest of the word, a \xA8 mark ends it", {";999|asas", ">a", "s", "\xA8" "a", "s", ""},
       1.0, 1.0, {";asas", "a 116", "s 87", "_ 50", "a 80", "s 60", ""}},
      {"long words are shorter before the stress", {";555|aaaaaaaaaaaaaa", "a", "a", ""}, 1.0, 1.0,
       {";aaaaaaaaaaaaaa", "a 64 50 230", "a 64", ""}},
      {"ten letters", {";555|aaaaaaaaaa", "a", ""}, 1.0, 1.0, {";aaaaaaaaaa", "a 72 50 230", ""}},
      {"pauses", {";555|,", "_,", ";555|x", "_ 30", "_", "__"}, 1.0, 1.0,
       {";,", "_ 150 50 230", ";x", "_ 30 50 230", "_ 100", "_ 200"}},
      {"a glide where the voice has it", {";555|by", "b", "a", ""}, 1.0, 1.0,
       {";by", "_ 50", "b 100 50 230", "y 50", "a 80", ""}},
      {"a mark alone is dropped", {";555|a", ">", "a", ""}, 1.0, 1.0, {";a", "a 116 80 230", ""}},
      {"after r2 a pause, even where a glide would do", {";555|r", "r2", "a", ""}, 1.0, 1.0,
       {";r", "_ 50", "r2 100 50 230", "_ 50", "a 80", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buildPhoneLines(c.lines, c.pitch, c.duration), c.out) << c.what;
  }
}

}  // namespace
