// The speaking line editor driven key by key, as a user types: each key is
// given only when the editor waits for one (so a beep, which throws away
// keys typed ahead, loses none of the script).  Checked: the text and the
// key that ended editing, the grid, the clipboard and the speech log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "ui/lineedit.h"
#include "services/desktop.h"
#include "speech/speech.h"
#include "scripted_keys.h"
#include "temp_folder.h"

namespace {

using namespace scripted_keys;

constexpr uint8_t kEnter = 13, kEsc = 27;
constexpr uint8_t kF1 = 59, kF4 = 62, kF12 = 70, kHome = 71, kLeft = 75, kRight = 77, kEnd = 79, kDelete = 83,
                  kCtrlF1 = 94, kCtrlF9 = 102, kCtrlLeft = 115, kCtrlRight = 116, kShiftInsert = 254,
                  kCtrlInsert = 255;

class LineEditorTest : public ::testing::Test {
 protected:
  TempFolder folder;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("line_editor"));
    speechLogOpen(folder.root + "/speech.log");
    consoleSetBackend(&scriptedKeys);
    desktopSetBackend(&consoleOnlyDesktop);  // the console's own clipboard, not a display's
    clearKeyBuffer();
    script.clear();
    setEchoTyping(true);
    setTextAttribute(0x07);
    clearScreen();
  }
  void TearDown() override {
    speechLogOpen("");
    desktopSetBackend(nullptr);
    EXPECT_TRUE(folder.leave());
  }
  std::string logged() { return readFile(folder.root + "/speech.log"); }
  // What was heard: the log without the "stop" every key read makes.
  std::string heard() {
    std::string text = logged();
    for (size_t at; (at = text.find("stop\n")) != std::string::npos;) text.erase(at, 5);
    return text;
  }
  void clearLog() {
    speechLogOpen("");
    std::remove((folder.root + "/speech.log").c_str());
    speechLogOpen(folder.root + "/speech.log");
  }
  // Edits text at column 1 of row 1 with the keys given.
  int edit(std::string& text, int maxLength, const std::vector<Key>& keys) {
    script.assign(keys.begin(), keys.end());
    gotoXY(1, 1);
    int code = editFieldAt(text, 1, 1, maxLength);
    EXPECT_TRUE(script.empty()) << "keys left over";
    return code;
  }
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Typing, moving and the editing keys, each row a field edited to its end.
TEST_F(LineEditorTest, EditingKeys) {
  struct Case {
    const char* what;
    std::string initial;
    int maxLength;
    std::vector<Key> keys;
    std::string text;
    const char* heard;  // in the speech log, in this order (may be empty)
  } cases[] = {
      {"typing replaces a pre-filled answer", "08:00:00", 20, typed("x\r"), "x", "click\nclick\nchar x\n"},
      {"Right first keeps it", "abc", 20, std::vector<Key>{ext(kRight)} + typed("x\r"), "axbc", "char a\nchar x\n"},
      {"a full field beeps", "abcde", 5, std::vector<Key>{ext(kEnd)} + typed("z\r"), "abcde", "beep\n"},
      {"inserting pushes the last out", "abcde", 5, std::vector<Key>{ext(kRight), ext(kHome)} + typed("y\r"),
       "yabcd", "char y\n"},
      {"Ctrl+U gives back the text at entry", "abc", 20,
       std::vector<Key>{ext(kEnd)} + typed("\b\bxy\x15\r"), "abc", "beep\nbeep\nbeep\n"},
      {"Backspace at the start beeps", "ab", 20, std::vector<Key>{ext(kHome)} + typed("\b\r"), "ab", "beep\n"},
      {"Backspace deletes before the cursor", "abc", 20, std::vector<Key>{ext(kEnd)} + typed("\b\r"), "ab",
       "play _DEL\nchar c\n"},
      {"Delete at the cursor", "abc", 20, {ext(kDelete), key(kEnter)}, "bc", "play _DEL\nchar a\n"},
      {"Ctrl+D blanks to the end", "abcd", 20, std::vector<Key>{ext(kRight)} + typed("\x04\r"), "a", "play _APFCPO\n"},
      {"Ctrl+S moves the rest to the front", "abcd", 20, std::vector<Key>{ext(kRight), ext(kRight)} + typed("\x13\r"),
       "cd", "play _APICPO\n"},
      {"Ctrl+Y blanks it all", "abcd", 20, typed("\x19\r"), "", "play _CPOAPA\n"},
      {"Left speaks the character reached", "ab", 20, {ext(kEnd), ext(kLeft), key(kEnter)}, "ab", "char b\n"},
      {"Left at the start beeps", "ab", 20, {ext(kLeft), key(kEnter)}, "ab", "beep\n"},
      {"Right past the text beeps", "a", 1, {ext(kRight), ext(kRight), key(kEnter)}, "a", "char a\nbeep\n"},
      {"Alt+Right names the letter's sound", "ab", 20, {withAlt(kRight), key(kEnter)}, "ab", "play _FON97\n"},
      {"Ctrl+K says the position", "12ab", 20, {ext(kCtrlRight), key(11), key(kEnter)}, "12ab", "click\nspeak 3\n"},
      {"Ctrl+Right past the last word beeps", "ab", 20, {ext(kCtrlRight), key(11), key(kEnter)}, "ab",
       "beep\nspeak 3\n"},
      {"Ctrl+Left to the word's start", "um dois", 20, {ext(kEnd), ext(kCtrlLeft), key(11), key(kEnter)}, "um dois",
       "click\nspeak 4\n"},
      {"Ctrl+Backspace deletes the word and its blanks", "um dois", 20,
       std::vector<Key>{ext(kEnd), ext(kCtrlLeft), ext(kLeft)} + typed("\x7f\r"), "dois",
       "play _DEL\nchar u\nchar m\nchar #32\n"},
      {"F1 spells a word without vowels", "CPF casa", 20, {ext(kF1), key(kEnter)}, "CPF casa",
       "spell CPF\n"},
      {"F1 speaks a word", "casa CPF", 20, {ext(kF1), key(kEnter)}, "casa CPF", "speak casa\n"},
      {"F1 speaks a number with its sign", "-12 x", 20, {ext(kF1), key(11), key(kEnter)}, "-12 x",
       "speak -12\nspeak 4\n"},
      {"F1 on blanks beeps", "a  ", 20, {ext(kRight), ext(kF1), key(kEnter)}, "a", "beep\n"},
      {"Ctrl+F1 speaks the whole text", "ab cd", 20, {ext(kCtrlF1), key(kEnter)}, "ab cd", "speak ab cd"},
      {"F4 turns the typing echo off", "", 20, std::vector<Key>{ext(kF4)} + typed("q\r"), "q", "play _FALDLG\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearLog();
    setEchoTyping(true);
    std::string text = c.initial;
    EXPECT_EQ(edit(text, c.maxLength, c.keys), kEnter);
    EXPECT_EQ(text, c.text);
    EXPECT_NE(heard().find(c.heard), std::string::npos) << heard();
  }
  EXPECT_FALSE(echoTyping());
  EXPECT_EQ(count(logged(), "char q"), 0u);
}

TEST_F(LineEditorTest, ExitCodes) {
  struct Case {
    std::vector<Key> keys;
    int code;
  } cases[] = {
      {{key(kEnter)}, 13},          {{key(kEsc)}, 27},          {{key(9)}, 9},
      {{key(2)}, 2},                {{key(10)}, 10},            {{ext(kCtrlF9)}, 102},
      {{withAlt(kF1)}, 104},        {{ext(72)}, 72},            {{ext(81)}, 81},
      {{ext(60)}, 60},              {{ext(82)}, 82},            {{ext(120), ext(129), key(kEnter)}, 13},
      {{ext(0x10), key(60)}, 60},  // after the codes 16 to 18 the next code is the key
  };
  for (const Case& c : cases) {
    std::string text = "abc";
    EXPECT_EQ(edit(text, 20, c.keys), c.code) << c.code;
    EXPECT_EQ(text, "abc");
  }
}

// Shift with the moves selects; Delete takes the selection away with one
// "_DEL"; the selection shows on its own background.
TEST_F(LineEditorTest, ShiftSelectsAndDeleteRemovesTheSelection) {
  std::string text = "abcdef";
  EXPECT_EQ(edit(text, 20, {ext(kRight), shifted(kRight), shifted(kRight), shifted(kRight), ext(kDelete),
                            key(kEnter)}),
            kEnter);
  EXPECT_EQ(text, "aef");
  EXPECT_EQ(count(logged(), "play _DEL"), 1u);
  EXPECT_NE(heard().find("play _DEL\nchar b\nchar c\nchar d\n"), std::string::npos) << heard();

  // While the selection stands, b to d are drawn on background 8.
  static std::string backgrounds;
  lookAtGrid = [] {
    backgrounds.clear();
    for (int column = 1; column <= 6; ++column) backgrounds += char('0' + (readScreenAttr(2, column) >> 4));
  };
  script.assign({ext(kRight), shifted(kRight), shifted(kRight), shifted(kRight), enterAfterLooking()});
  text = "abcdef";
  editFieldAt(text, 1, 2, 20);
  lookAtGrid = nullptr;
  EXPECT_EQ(backgrounds, "088800");
  EXPECT_EQ(readScreenAttr(2, 2), textAttribute()) << "written plain at the end";
}

TEST_F(LineEditorTest, ClipboardCopiesTheTextOrTheSelectionAndPastesOneLine) {
  std::string text = "abc";
  edit(text, 20, {key(3), key(kEnter)});
  char clip[64];
  pasteFromClipboard(clip, sizeof clip);
  EXPECT_STREQ(clip, "abc\r\n");

  text = "abcdef";
  edit(text, 20, {ext(kRight), shifted(kRight), shifted(kRight), ext(kCtrlInsert), key(kEnter)});
  pasteFromClipboard(clip, sizeof clip);
  EXPECT_STREQ(clip, "bc");

  copyToClipboard("um\r\ndois");
  text = "";
  edit(text, 20, {key(22), key(kEnter)});
  EXPECT_EQ(text, "um");
  text = "xy";
  edit(text, 20, {shifted(kShiftInsert), key(kEnter)});
  EXPECT_EQ(text, "um") << "the first key pastes over a pre-filled answer";
  text = "abcdef";
  edit(text, 20, {ext(kRight), shifted(kRight), shifted(kRight), key(22), key(kEnter)});
  EXPECT_EQ(text, "aumdef") << "the selection is replaced";
  copyToClipboard("0123456789");
  text = "";
  edit(text, 4, {key(22), key(kEnter)});
  EXPECT_EQ(text, "0123") << "cut to the field";
}

TEST_F(LineEditorTest, EscInReadLineLeavesBlanksAndGivesTheEmptyText) {
  gotoXY(1, 3);
  writeTextToConsole("Nome: ");
  script.assign({key('a'), key('b'), key('c'), key(kEsc)});
  EXPECT_EQ(readLineSpoken(), "");
  EXPECT_EQ(readScreenRow(3).substr(0, 10), "Nome:     ");
  EXPECT_EQ(whereY(), 4);
  EXPECT_EQ(whereX(), 1);

  script.assign({key('o'), key('i'), key(kEnter)});
  EXPECT_EQ(readLineSpoken(), "oi");
  EXPECT_EQ(readScreenRow(4).substr(0, 3), "oi ");
}

// A long text scrolls in its field, the cursor's cell just after it.
TEST_F(LineEditorTest, LongTextScrollsWithinTheField) {
  static std::string shown;
  static int cursorColumn;
  lookAtGrid = [] {
    shown = readScreenRow(5).substr(0, 12);
    cursorColumn = whereX();
  };
  std::string text = std::string(100, 'a') + "bc";
  script.assign({ext(kEnd), enterAfterLooking()});
  EXPECT_EQ(editField(text, 1, 5, 10, 200), kEnter);
  lookAtGrid = nullptr;
  EXPECT_EQ(shown, "aaaaaaaabc  ");
  EXPECT_EQ(cursorColumn, 11);
  EXPECT_EQ(text, std::string(100, 'a') + "bc");
  EXPECT_EQ(readScreenRow(5).substr(0, 12), std::string(10, 'a') + "  ") << "the field's start is written at the end";
}

TEST_F(LineEditorTest, CtrlAltF9ReviewsTheScreenAndEditingGoesOn) {
  std::string text = "ab";
  EXPECT_EQ(edit(text, 20, {ctrlAlt(kCtrlF9), key(kEsc), key('x'), key(kEnter)}), kEnter);
  EXPECT_EQ(text, "xab");
  EXPECT_NE(heard().find("beep\nbeep\nbeep\n"), std::string::npos) << "review's entry beep and its two at exit";
}

// F12 opens the address under the cursor with the configured browser.
TEST_F(LineEditorTest, F12OpensTheLinkUnderTheCursor) {
  std::string opener = folder.root + "/abre";
  // The address appears whole (written aside, then renamed), so that it can
  // be read as soon as the file is there.
  writeFile(opener, "#!/bin/sh\necho \"$@\" > \"" + folder.root + "/aberto.part\" && mv \"" + folder.root +
                        "/aberto.part\" \"" + folder.root + "/aberto\"\n");
  chmod(opener.c_str(), 0755);
  mkdir((folder.root + "/Ouvino").c_str(), 0700);
  writeFile(folder.root + "/Ouvino/Ouvino.ini", "[OUVINO]\nPROG.HTM=" + opener + "\n");
  setenv("XDG_CONFIG_HOME", folder.root.c_str(), 1);
  std::string text = "veja (http://radio.example/ao-vivo). ok";  // the brackets and the stop are not the link's
  edit(text, 60, {ext(kCtrlRight), ext(kRight), ext(kF12), key(kEnter)});
  for (int i = 0; i < 1000 && !pathExists(folder.root + "/aberto"); ++i) delayMs(20);
  EXPECT_EQ(readFile(folder.root + "/aberto"), "http://radio.example/ao-vivo\n");

  clearLog();
  text = "a -.- b";
  edit(text, 60, {ext(kRight), ext(kRight), ext(kF12), key(kEnter)});
  EXPECT_NE(logged().find("beep"), std::string::npos) << "only signs: nothing to open";
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
