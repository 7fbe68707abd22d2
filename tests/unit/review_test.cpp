// The screen review mode as the user hears it: the speech log of each run,
// the review cursor told by Ctrl+K, the clipboard and the console cursor
// afterwards.  Keys are typed one at a time, only when the review waits for
// one: a key typed ahead would silence the reading (and a beep would throw
// it away), which one test does on purpose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "ui/review.h"
#include "services/desktop.h"
#include "speech/speech.h"
#include "temp_folder.h"
#include "console/enlarged_line.h"

namespace {

// Extended keys are numbered from 256 up so that they never meet a plain byte key in the script;
// typeNextKey takes the 256 off again, so kLeft is 256 + 75 = 331 and is pushed as
// pushSpecialKey(75).
constexpr int special(int extended) { return 256 + extended; }

// Plain keys are their bytes: the Ctrl letters are the control codes, so Ctrl+C is 3, Ctrl+K 11
// and Ctrl+L 12.
constexpr int kEsc = 27, kEnter = 13, kSpace = 32, kTab = 9, kBackspace = 8, kCtrlC = 3, kCtrlK = 11, kCtrlL = 12;
constexpr int kShiftTab = special(15), kLeft = special(75), kRight = special(77), kHome = special(71),
              kEnd = special(79), kUp = special(72), kDown = special(80), kPageUp = special(73),
              kPageDown = special(81), kCtrlPageUp = special(132), kCtrlPageDown = special(118),
              kF1 = special(59), kCtrlLeft = special(115), kCtrlRight = special(116), kCtrlF1 = special(94),
              kF5 = special(63), kCtrlF5 = special(98), kF6 = special(64), kAltA = special(30);

// ---- a keyboard that types a script -------------------------------------------

std::vector<int> script;
// Index of the next script key to type; review() resets it to 0 before each run.
size_t typed = 0;
// Set when the review asks for a key after the script is used up; an Esc is then pushed so that
// the run still ends, and review() reports the failure.
bool ranOut = false;
// Set in SetUp and read both by pressOnCue while speech runs and by review() afterwards.
std::string logFile;
// Cleared after one use, so the cue presses a key only once per setting.
std::string pressWhenSaid;  // a log line at which the next key is pressed during speech
// One entry per drawEnlarged call, each a copy of that call's runs;
// EnlargedLineFollowsTheReviewCursor reads the first.
std::vector<std::vector<EnlargedRun>> drawn;
int repaints = 0;

// Serves as the backend's needKey, so a key is pushed only when the review waits for one and never
// typed ahead.
void typeNextKey() {
  // With the script used up, Esc ends the review instead of leaving it waiting with no key to
  // come.
  if (typed == script.size()) {
    ranOut = true;
    return pushKey(kEsc);
  }
  int key = script[typed++];
  if (key >= 256) pushSpecialKey(static_cast<uint8_t>(key - 256));
  else pushKey(static_cast<uint8_t>(key));
}

// Serves as the backend's pump while speech runs: it rereads the whole log each time and types the
// next script key once the cue line has been logged.
void pressOnCue() {
  // The cue must be followed by a newline in the log, so it matches only where a logged line ends
  // with the cue.
  if (pressWhenSaid.empty() || readFile(logFile).find(pressWhenSaid + "\n") == std::string::npos) return;
  pressWhenSaid.clear();
  typeNextKey();
}

// Built once by a lambda that is called at once; b{} leaves every member not set here
// value-initialised.
const ConsoleBackend scriptedKeyboard = [] {
  ConsoleBackend b{};
  b.name = "review script";
  b.pump = pressOnCue;
  b.needKey = typeNextKey;
  // Input never ends, so the review goes on reading keys for as long as the script supplies them.
  b.inputEnded = [] { return false; };
  b.repaintAll = [] { ++repaints; };
  b.drawEnlarged = [](int, int, const EnlargedRun* runs, int count) { drawn.emplace_back(runs, runs + count); };
  return b;
}();

// The clicks of n rows read that hold no word.
std::string clicks(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "click\n";
  return out;
}

// A review from the console cursor at (column, row): its keys and what it says.
struct Case {
  // Used as the SCOPED_TRACE label, so a failing case names itself.
  const char* name;
  int column, row;
  std::vector<int> keys;
  // The log lines expected between the entry beep and the exit beeps, as review() returns them.
  std::string said;
};

class ReviewTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Saved in SetUp and restored in TearDown, so the next test gets the backend that was in use
  // before this one.
  const ConsoleBackend* previous = nullptr;

  // The log is opened before anything can speak, and the key buffer is cleared before the console
  // opens, because a stray key would silence the reading.
  void SetUp() override {
    ASSERT_TRUE(folder.enter("review"));
    logFile = folder.root + "/speech.log";
    speechLogOpen(logFile);
    previous = &consoleBackend();
    consoleSetBackend(&scriptedKeyboard);
    desktopSetBackend(&consoleOnlyDesktop);  // the console's own clipboard, not a display's
    clearKeyBuffer();
    openConsole();
    setTextAttribute(0x07);
    clearScreen();
    enlargedLineSetup(1, 0);
    // The globals are shared by every test and must start empty in each.
    pressWhenSaid.clear();
    drawn.clear();
    repaints = 0;
  }
  // Undoes SetUp: the log is closed first, then the desktop backend, the enlarged line setup and
  // the console backend are put back.
  void TearDown() override {
    speechLogOpen("");
    desktopSetBackend(nullptr);
    enlargedLineSetup(1, 0);
    consoleSetBackend(previous);
    EXPECT_TRUE(folder.leave());
  }

  // Writes text at (row, column) in the given attribute and then restores 0x07, so later writes
  // keep the default colour.
  static void put(int row, int column, const std::string& text, uint8_t attr = 0x07) {
    setTextAttribute(attr);
    gotoXY(column, row);
    writeTextToConsole(text);
    setTextAttribute(0x07);
  }

  // Runs the review from the console cursor at (column, row) with the keys
  // and a last Esc; answers what it said between the entry beep and the two
  // exit beeps.
  static std::string review(int column, int row, const std::vector<int>& keys) {
    // The review starts from the console cursor, so the cursor must be placed before it runs.
    gotoXY(column, row);
    script = keys;
    script.push_back(kEsc);
    typed = 0;
    ranOut = false;
    // Only the log written after this size belongs to this run.
    size_t before = readFile(logFile).size();
    reviewScreen();
    EXPECT_FALSE(ranOut) << "the review waited for more keys than the script has";
    EXPECT_EQ(typed, script.size()) << "the review ended before the script's last Esc";
    std::string said = readFile(logFile).substr(before);
    // The frame is at least 15 bytes: "beep\n" (5) before and "beep\nbeep\n" (10) after. So
    // "beep\nclick\nbeep\nbeep\n" (21 bytes) becomes substr(5, 6), which is "click\n".
    bool framed = said.size() >= 15 && said.compare(0, 5, "beep\n") == 0 &&
                  said.compare(said.size() - 10, 10, "beep\nbeep\n") == 0;
    if (!framed) {
      ADD_FAILURE() << "no entry beep or exit beeps in:\n" << said;
      return said;
    }
    return said.substr(5, said.size() - 15);
  }

  static void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(review(c.column, c.row, c.keys), c.said);
    }
  }
};

// Calls reviewScreen directly and checks the whole log, beeps included; the script holds its own
// final Esc, and positions are spoken row first, then column.
TEST_F(ReviewTest, StartsAtTheConsoleCursorAndPutsItBack) {
  put(1, 1, "um dois");
  gotoXY(10, 7);
  // typed is reset by hand because review() is not used here.
  script = {kCtrlK, kPageUp, kCtrlK, kDown, kEsc};
  typed = 0;
  reviewScreen();
  EXPECT_EQ(readFile(logFile),
            "beep\nspeak 7 10\nspeak um\nspeak dois\nclick\nspeak 1 1\nclick\nclick\nbeep\nbeep\n");
  EXPECT_EQ(whereX(), 10);
  EXPECT_EQ(whereY(), 7);
  EXPECT_EQ(repaints, 1) << "the enlarged line's window repainted at the exit";
  // The review reads the grid without writing to it.
  EXPECT_EQ(readScreenRow(1).substr(0, 8), "um dois ") << "the grid is not written";
}

TEST_F(ReviewTest, MovesAndTheirBounds) {
  put(1, 1, "12 primeira");
  put(2, 1, "ab cd");
  // Fills column 80, the last cell, so that row 3 counts as full and its line end is column 81.
  put(3, 80, "x");
  put(25, 1, "fim 25.");
  runCases(
      {
          {"Up on row 1 beeps and reads nothing", 5, 1, {kUp, kCtrlK}, "beep\nspeak 1 1\n"},
          {"Up reads the row above", 4, 2, {kUp, kCtrlK}, "speak 12\nspeak primeira\nclick\nspeak 1 1\n"},
          {"Down reads the row below", 4, 1, {kDown, kCtrlK}, "click\nspeak ab\nspell cd\nclick\nspeak 2 1\n"},
          {"Down past row 25", 2, 25, {kDown, kCtrlK}, "click\nbeep\nspeak 25 1\n"},
          {"Enter past row 25", 2, 25, {kEnter, kCtrlK}, "click\nbeep\nspeak 25 1\n"},
          {"Enter goes to the next row's start", 4, 2, {kEnter, kCtrlL}, "click\nspeak 3 1\n"},
          {"Right says the cell and moves", 1, 2, {kRight, kRight, kRight, kCtrlK},
           "char a\nchar b\nchar #32\nspeak 2 4\n"},
          {"Right at 81 beeps and clamps to 80", 80, 3, {kRight, kRight, kCtrlK},
           "char x\nchar #32\nbeep\nspeak 3 80\n"},
          {"Left and Backspace say the cell before", 3, 2, {kLeft, kBackspace, kCtrlK}, "char b\nchar a\nspeak 2 1\n"},
          {"Left at column 1: a beep, and the bound's", 1, 2, {kLeft, kCtrlK}, "beep\nbeep\nspeak 2 1\n"},
          {"End and Home", 3, 2, {kEnd, kCtrlK, kHome, kCtrlK}, "speak 2 6\nspeak 2 1\n"},
          {"End of a full row is 81", 1, 3, {kEnd, kCtrlK}, "speak 3 81\n"},
          {"End of a blank row is 1", 9, 10, {kEnd, kCtrlK}, "speak 10 1\n"},
          {"Page Down", 5, 10, {kPageDown, kCtrlK}, "speak fim\nspeak 25\nspeak .\nclick\nspeak 25 1\n"},
          {"Ctrl+Page Up: the first letter", 5, 10, {kCtrlPageUp, kCtrlK},
           "speak 12\nspeak primeira\nclick\nspeak 1 4\n"},
          {"Ctrl+Page Down: the last letter", 5, 10, {kCtrlPageDown, kCtrlK},
           "speak fim\nspeak 25\nspeak .\nclick\nspeak 25 3\n"},
          {"A key of no command", 4, 2, {'5', kAltA, kCtrlK}, "beep\nclick\nbeep\nbeep\nclick\nbeep\nspeak 2 4\n"},
      });
}

// Row 4 holds only digits and signs, so the first and last letter are not found: each key beeps
// and the cursor stays at (9, 6).
TEST_F(ReviewTest, CtrlPageUpOnABlankScreenBeepsAndStays) {
  put(4, 1, "12 -- 3");
  EXPECT_EQ(review(6, 9, {kCtrlPageUp, kCtrlPageDown, kCtrlK}), "beep\nbeep\nspeak 9 6\n");
}

// F6 asks for a position and takes two digits for the row and two for the column, so
// '0','3','1','2' goes to row 3, column 12.
TEST_F(ReviewTest, JumpTakesFourDigits) {
  const std::string ask = "speak Entre linha e coluna\n";
  runCases(
      {
          {"row and column", 1, 1, {kF6, '0', '3', '1', '2', kCtrlK},
           ask + "char 0\nchar 3\nchar 1\nchar 2\nspeak 3 12\n"},
          {"a non-digit ends it", 5, 6, {kF6, '0', 'x', kCtrlK}, ask + "char 0\nbeep\nbeep\nspeak 6 5\n"},
          {"off the grid: clamped", 1, 1, {kF6, '9', '9', '9', '9', kCtrlK},
           ask + "char 9\nchar 9\nchar 9\nchar 9\nbeep\nbeep\nspeak 25 80\n"},
          {"zeros: clamped", 9, 9, {kF6, '0', '0', '0', '0', kCtrlK},
           ask + "char 0\nchar 0\nchar 0\nchar 0\nbeep\nbeep\nspeak 1 1\n"},
          {"column 81 is a place", 1, 1, {kF6, '0', '2', '8', '1', kCtrlK},
           ask + "char 0\nchar 2\nchar 8\nchar 1\nspeak 2 81\n"},
      });
}

// Words: a lone letter, a word, one of consonants spelled, a run of one
// sign cut to three, accented letters inside a word, digits; a sign in the
// last column is read too.
TEST_F(ReviewTest, ReadingWords) {
  // The byte 0xE1 is written into the grid, and the expected log line spells that word with "á".
  put(5, 1, "o gato  bcd ---------- !!  p\xe1ssaro x2");
  // A sign in column 80, the last cell, which Space must still read.
  put(5, 80, "?");
  put(6, 1, std::string(80, '-'));
  // Fills columns 75 to 79, so F1 from column 70 reaches the line end at 80.
  put(7, 75, "final");
  runCases(
      {
          {"Space reads the line", 30, 5, {kSpace, kCtrlK},
           "speak o\nspeak gato\nspell bcd\nspeak ---\nspeak !!\nspeak pássaro\nspeak x2\nspeak ?\n"
           "click\nspeak 5 30\n"},
          {"a row of dashes is three dashes", 1, 6, {kSpace}, "speak ---\nclick\n"},
          {"F1 reads a word and moves past it", 1, 5, {kF1, kF1, kF1, kCtrlK},
           "speak o\nspeak gato\nspell bcd\nspeak 5 12\n"},
          {"F1 up to the last column goes to the line end", 70, 7, {kF1, kCtrlK}, "speak final\nclick\nspeak 7 80\n"},
          {"F1 over blanks reads nothing", 5, 8, {kF1, kCtrlK}, "click\nspeak 8 1\n"},
          {"Ctrl+Right", 1, 5, {kCtrlRight, kCtrlK, kCtrlRight, kCtrlK}, "click\nspeak 5 3\nclick\nspeak 5 9\n"},
          {"Ctrl+Right past the row end", 76, 7, {kCtrlRight, kCtrlK}, "beep\nspeak 7 80\n"},
          {"Ctrl+Left inside a word", 6, 5, {kCtrlLeft, kCtrlK}, "click\nspeak 5 3\n"},
          {"Ctrl+Left to the row's first word", 3, 5, {kCtrlLeft, kCtrlK}, "beep\nspeak 5 1\n"},
          {"Ctrl+Left over blanks only", 74, 7, {kCtrlLeft, kCtrlK}, "beep\nspeak 7 1\n"},
      });
}

// The first key picks the range and the second the unit, in either case: L is the line, T the
// screen and C the colour block, as the cases show.
TEST_F(ReviewTest, TwoKeyCommands) {
  put(1, 1, "um dois tres");
  put(2, 1, "quatro cinco");
  put(3, 1, "abc");
  // Attribute 0x1E makes "defgh" a block of its own between "abc" and "ij", which TC, IC and FC
  // read.
  put(3, 4, "defgh", 0x1E);
  put(3, 9, "ij");
  runCases(
      {
          {"IL at column 1 is an empty range", 1, 1, {'i', 'l', kCtrlK}, "beep\nspeak 1 1\n"},
          {"IL", 4, 1, {'I', 'L', kCtrlK}, "speak um\nclick\nspeak 1 4\n"},
          {"IL stops before the cursor inside a word", 6, 1, {'I', 'L', kCtrlK},
           "speak um\nspeak do\nclick\nspeak 1 6\n"},
          {"TL", 6, 1, {'t', 'l', kCtrlK}, "speak um\nspeak dois\nspeak tres\nclick\nspeak 1 6\n"},
          {"LL is TL", 6, 1, {'l', 'L', kCtrlK}, "speak um\nspeak dois\nspeak tres\nclick\nspeak 1 6\n"},
          {"FL", 4, 1, {'f', 'l', kCtrlK}, "speak dois\nspeak tres\nclick\nspeak 1 4\n"},
          {"FL at column 81", 80, 1, {kRight, 'f', 'l', kCtrlK}, "char #32\nbeep\nspeak 1 81\n"},
          {"IT stops where the reading stopped", 8, 2, {'i', 't', kCtrlK},
           "speak um\nspeak dois\nspeak tres\nclick\nspeak quatro\nclick\nspeak 2 8\n"},
          {"FT ends at the last row's line end", 8, 2, {'f', 't', kCtrlK},
           "speak cinco\nclick\nspeak abcdefghij\nclick\n" + clicks(22) + "speak 25 1\n"},
          {"TT", 3, 2, {'t', 't', kCtrlK},
           "speak um\nspeak dois\nspeak tres\nclick\nspeak quatro\nspeak cinco\nclick\nspeak abcdefghij\nclick\n" +
               clicks(22) + "speak 25 1\n"},
          {"TC", 5, 3, {'t', 'c', kCtrlK}, "speak defgh\nclick\nspeak 3 5\n"},
          {"Ctrl+F1 is TC", 5, 3, {kCtrlF1, kCtrlK}, "speak defgh\nclick\nspeak 3 5\n"},
          {"IC takes the cursor's cell", 5, 3, {'i', 'c', kCtrlK}, "speak de\nclick\nspeak 3 5\n"},
          {"FC", 5, 3, {'f', 'c', kCtrlK}, "speak efgh\nclick\nspeak 3 5\n"},
          {"a first letter of no command", 4, 1, {'x', kCtrlK}, "beep\nclick\nbeep\nspeak 1 4\n"},
          {"a second key of no unit", 4, 1, {'i', 'x', 'i', kDown, kCtrlK},
           "beep\nclick\nbeep\nbeep\nclick\nbeep\nspeak 1 4\n"},
      });
}

// Tab goes to the second cell after the block's end, Shift+Tab to the
// second before its start; "!", ":", "?", "|" and bytes 176-223 end a block
// as a change of colour does.
TEST_F(ReviewTest, ColourBlocks) {
  put(4, 1, "Arquivo|Editar");
  put(5, 1, "ab");
  put(5, 3, "cd", 0x1E);
  runCases(
      {
          {"Tab stops at the bar", 1, 4, {kTab, kCtrlK}, "click\nspeak 4 9\n"},
          {"Tab from the last block goes to the line end", 9, 4, {kTab, kCtrlK}, "speak 4 15\n"},
          {"Shift+Tab", 12, 4, {kShiftTab, kCtrlK}, "click\nspeak 4 7\n"},
          {"Shift+Tab past the row start", 2, 4, {kShiftTab, kCtrlK}, "click\nbeep\nspeak 4 1\n"},
          {"Ctrl+F1 inside the bars", 10, 4, {kCtrlF1}, "speak Editar\nclick\n"},
          {"Tab at a change of colour", 1, 5, {kTab, kCtrlK}, "click\nspeak 5 4\n"},
          {"Ctrl+F1 in the other colour", 3, 5, {kCtrlF1}, "spell cd\nclick\n"},
          {"on a bar the block is empty", 8, 4, {kCtrlF1, 't', 'c', kCtrlK}, "beep\nbeep\nspeak 4 8\n"},
      });

  // 175 and 224 lie just outside 176-223, and '.' and '-' are not block ends either; those four
  // leave "ab?cd" as one block.
  for (int byte : {int('!'), int(':'), int('?'), int('|'), 176, 200, 223, 175, 224, int('.'), int('-')}) {
    SCOPED_TRACE(byte);
    put(6, 1, std::string("ab") + char(byte) + "cd");
    bool parts = byte != 175 && byte != 224 && byte != '.' && byte != '-';
    // With a split, the block "ab" ends at column 2 and Tab goes two cells on, to column 4, with a
    // click; without one, the block ends at column 5 and Tab stops at the line end, column 6,
    // silently.
    EXPECT_EQ(review(1, 6, {kTab, kCtrlK}), parts ? "click\nspeak 6 4\n" : "speak 6 6\n");
  }
}

// Outside the grid a cell reads as attribute 0: a row in that colour still
// ends at the grid's edge.
TEST_F(ReviewTest, ColourBlockOfAttributeZeroEndsAtTheGridEdge) {
  // The row is cleared in attribute 0 so that its blanks match the cells outside the grid, which
  // read as attribute 0.
  setTextAttribute(0x00);
  gotoXY(1, 6);
  clearToEndOfLine();
  put(6, 1, "abc", 0x00);
  EXPECT_EQ(review(2, 6, {kCtrlF1, kTab, kCtrlK, kShiftTab, kCtrlK}),
            "speak abc\nclick\nspeak 6 4\nclick\nbeep\nspeak 6 1\n");
}

TEST_F(ReviewTest, SearchingFindsBelowAndKeepsItsText) {
  put(2, 1, "alfa beta");
  put(10, 1, "gama beta Beta");
  // F5 asks with this line; Ctrl+F5 searches again for the kept text without asking.
  const std::string ask = "speak Qual texto\n";
  runCases(
      {
          {"a text only above is not found", 1, 5, {kF5, 'a', 'l', 'f', 'a', kEnter, kCtrlK},
           ask + "char a\nchar l\nchar f\nchar a\nbeep\nbeep\nspeak 5 1\n"},
          {"found on a row below", 1, 5, {kF5, 'b', 'x', kBackspace, 'e', 't', 'a', kEnter, kCtrlK},
           ask + "char b\nchar x\nplay _DEL\nchar x\nchar e\nchar t\nchar a\nclick\nspeak 10 6\n"},
          {"Ctrl+F5 goes on after the cursor, in exact case", 6, 10, {kCtrlF5, kCtrlK}, "beep\nbeep\nspeak 10 6\n"},
          {"Ctrl+F5 in a later review", 1, 1, {kCtrlF5, kCtrlK}, "click\nspeak 2 6\n"},
          {"Esc keeps the text searched before", 1, 1, {kF5, 'z', kEsc, kCtrlF5, kCtrlK},
           ask + "char z\nclick\nspeak 2 6\n"},
          {"Backspace with nothing typed beeps", 1, 1, {kF5, kBackspace, kEsc}, ask + "beep\n"},
          {"on the cursor's row, after it", 3, 2, {kF5, 'b', 'e', kEnter, kCtrlK},
           ask + "char b\nchar e\nclick\nspeak 2 6\n"},
      });
}

TEST_F(ReviewTest, CtrlCCopiesTheWholeGrid) {
  put(1, 1, "primeira");
  // "fim", 0xE9 and "!" fill columns 75 to 79 of the last row, so the copy carries a byte above
  // 127 near the grid's end.
  put(25, 75, "fim\xe9!");
  EXPECT_EQ(review(1, 1, {kCtrlC}), "");
  std::string expected;
  // Each row is read as 80 cells plus "\r\n", 82 bytes, so the 25 rows make 2050 bytes, well
  // inside the 4096-byte paste buffer.
  for (int row = 1; row <= kGridRows; ++row) expected += readScreenRow(row) + "\r\n";
  ASSERT_EQ(expected.size(), 25u * 82u);
  char pasted[4096];
  pasteFromClipboard(pasted, sizeof pasted);
  EXPECT_EQ(std::string(pasted), expected);
}

// The enlarged line shows the row from its first non-blank with the cell
// before the review cursor highlighted.
TEST_F(ReviewTest, EnlargedLineFollowsTheReviewCursor) {
  enlargedLineSetup(1, 1);
  // The third value is the foreground the loop below looks for to find the highlighted run.
  enlargedLineColours(14, 6, 3);
  put(12, 4, "abc");
  // The highlight is the cell before the cursor: at column 5 it is "a" (column 4), at 7 it is "c"
  // (column 6); at 4 and 2 the cell before is blank, so lit stays empty.
  for (auto [column, highlighted] : {std::pair{5, "a"}, {7, "c"}, {4, ""}, {2, ""}}) {
    SCOPED_TRACE(column);
    drawn.clear();
    // No keys: only the Esc that review() appends, so the enlarged line is drawn at the start
    // position.
    review(column, 12, {});
    ASSERT_FALSE(drawn.empty());
    std::string shown, lit;
    for (const EnlargedRun& r : drawn.front()) {
      shown += r.text;
      if (r.foreground == 3) lit = r.text;
    }
    // The text sits at column 4, yet the line shown begins at its first non-blank.
    EXPECT_EQ(shown.substr(0, 4), "abc ");
    EXPECT_EQ(lit, highlighted);
  }
}

// A key pressed while the screen is read ends the reading between words;
// the cursor stays on the row where it stopped.
TEST_F(ReviewTest, AKeyStopsTheReading) {
  put(1, 1, "um dois tres");
  put(2, 1, "quatro");
  // The cue types the script's next key while the reading runs; once 't','t' have been typed, that
  // key is Ctrl+K, typed ahead on purpose.
  pressWhenSaid = "speak dois";
  std::string said = review(1, 1, {'t', 't', kCtrlK});
  // Checks the first 19 bytes, "speak um\n" (9) and "speak dois" (10).
  EXPECT_EQ(said.substr(0, 19), "speak um\nspeak dois") << said;
  EXPECT_EQ(said.find("tres"), std::string::npos) << said;
  EXPECT_EQ(said.find("quatro"), std::string::npos) << said;
  EXPECT_NE(said.find("stop\n"), std::string::npos) << said;
  // "um dois tres" ends at column 12, so the cursor is told at row 1, column 13; the line "speak 1
  // 13\n" is 11 bytes.
  EXPECT_EQ(said.substr(said.size() - 11), "speak 1 13\n") << said;
}

}  // namespace
