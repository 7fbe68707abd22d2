// Console menus through MENU, with keys given as a user types them in the
// headless console: the choice and the key that ended it, the colours of the
// drawn rows, what is heard, scrolling, marks and the screen review.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "interpreter/command_handlers.h"
#include "interpreter/store.h"
#include "interpreter/values.h"
#include "scripted_keys.h"
#include "commands/console_menu.h"
#include "speech/speech.h"
#include "temp_folder.h"

namespace {

using namespace scripted_keys;

constexpr uint8_t kEnter = 13, kEsc = 27, kUp = 72, kDown = 80, kPageDown = 81, kEnd = 79, kLeft = 75, kF3 = 61,
                  kCtrlF9 = 102;

std::string var(const char* name) {
  std::string_view text = name;
  int slot = -1;
  EXPECT_TRUE(readVariable(text, slot));
  return variable(slot);
}

class ConsoleMenuTest : public testing::Test {
 protected:
  TempFolder folder;
  void SetUp() override {
    ASSERT_TRUE(folder.enter("console_menu"));
    speechLogOpen(folder.root + "/speech.log");
    consoleSetBackend(&scriptedKeys);
    clearKeyBuffer();
    script.clear();
    resetInterpreter();
    clearScreen();  // opens the console, which takes the settings' colours
    setTextAttribute(0x07);
  }
  void TearDown() override {
    speechLogOpen("");
    consoleSetBackend(nullptr);
    EXPECT_TRUE(folder.leave());
  }
  // A menu of count items "item 1"... in columns 5-24 of rows 3-(3 + rows - 1).
  void create(int items, int rows) {
    ASSERT_TRUE(cmdMenu("cria 5 3 24 " + std::to_string(2 + rows)));
    for (int i = 1; i <= items; i++) ASSERT_TRUE(cmdMenu("adiciona \"item " + std::to_string(i) + "\""));
  }
  // MENU EXECUTA from start with the keys; the three results.
  std::vector<std::string> run(int start, const std::vector<Key>& keys) {
    script.assign(keys.begin(), keys.end());
    EXPECT_TRUE(executeLine("seja $p " + std::to_string(start), false));
    EXPECT_TRUE(cmdMenu("executa $p $k $t"));
    EXPECT_TRUE(script.empty()) << "keys left over";
    return {var("$p"), var("$k"), var("$t")};
  }
  std::string logged() { return readFile(folder.root + "/speech.log"); }
};

TEST_F(ConsoleMenuTest, KeysChooseAndEnd) {
  struct Case {
    const char* what;
    int items, rows, start;
    std::vector<Key> keys;
    std::vector<std::string> result;
  } cases[] = {
      {"Up from the first beeps to 0", 3, 3, 1, {ext(kUp), key(kEnter)}, {"0", "#13", ""}},
      {"End beeps to the last", 3, 3, 1, {ext(kEnd), key(kEnter)}, {"3", "#13", "item 3"}},
      {"Down past the last beeps", 3, 3, 3, {ext(kDown), ext(kDown), key(kEnter)}, {"4", "#13", ""}},
      {"Page Down moves ten", 25, 5, 1, {ext(kPageDown), key(kEnter)}, {"11", "#13", "item 11"}},
      {"F3 ends with its code", 3, 3, 2, {ext(kF3)}, {"2", "#0#61", "item 2"}},
      {"Left shows the menu again from the start", 3, 3, 2, {ext(kDown), ext(kLeft), key(kEsc)}, {"2", "#27", "item 2"}},
      {"a letter ends the choice", 3, 3, 1, {ext(kDown), key('x')}, {"2", "x", "item 2"}},
      {"a start below 1 starts at 1", 3, 3, 0, {key(kEnter)}, {"1", "#13", "item 1"}},
  };
  for (const auto& c : cases) {
    create(c.items, c.rows);
    EXPECT_EQ(run(c.start, c.keys), c.result) << c.what;
    ASSERT_TRUE(cmdMenu("termina"));
  }
}

// Rectangles and starts at the ends of what a number holds: the menu is
// drawn inside the grid, at once, and the choice is what the keys made it.
TEST_F(ConsoleMenuTest, NumbersBeyondTheGridAreHeldToIt) {
  struct Case {
    const char* rectangle;
    int start;
    std::vector<Key> keys;
    std::vector<std::string> result;
  } cases[] = {
      {"0 0 79 2000000000", 1, {key(kEnter)}, {"1", "#13", "primeiro"}},
      {"-2147483648 -2147483648 2147483647 2147483647", 2, {key(kEnter)}, {"2", "#13", "segundo"}},
      {"5 20 24 3", 2147483647, {key(kEnter)}, {"2147483647", "#13", ""}},  // no rows at all
      {"5 3 24 7", 2147483647, {ext(kPageDown), ext(kUp), key(kEnter)}, {"2", "#13", "segundo"}},
  };
  for (const auto& c : cases) {
    clearScreen();
    ASSERT_TRUE(cmdMenu(std::string("cria ") + c.rectangle));
    ASSERT_TRUE(cmdMenu("adiciona \"primeiro\""));
    ASSERT_TRUE(cmdMenu("adiciona \"segundo\""));
    EXPECT_EQ(run(c.start, c.keys), c.result) << c.rectangle;
    ASSERT_TRUE(cmdMenu("termina"));
  }
}

TEST_F(ConsoleMenuTest, EveryMoveIsSpokenAndTheEdgesBeep) {
  create(3, 3);
  run(1, {ext(kDown), ext(kUp), ext(kUp), key(kEnter)});
  std::string log = logged();
  size_t one = log.find("speak item 1"), two = log.find("speak item 2"), again = log.find("speak item 1", one + 1);
  EXPECT_LT(one, two);
  EXPECT_LT(two, again);
  EXPECT_NE(log.find("beep", again), std::string::npos) << log;
}

// The menu's five rows as drawn before a key: texts and foreground colours.
std::string seenRows[5];
uint8_t seenColours[5];
void lookAtMenuRows() {
  for (int r = 0; r < 5; r++) {
    seenRows[r] = readScreenRow(3 + r).substr(4, 20);
    seenColours[r] = readScreenAttr(3 + r, 5) & 0x0F;
  }
}

// Page Down in 25 items shown 5 at a time: the selection lands on the last
// visible row, drawn in colour 14; "*" marks everything, drawn in colour 2.
TEST_F(ConsoleMenuTest, ScrollingMarksAndColours) {
  create(25, 5);
  Key markAll = key('*');
  markAll.look = true;
  lookAtGrid = lookAtMenuRows;
  run(1, {ext(kPageDown), markAll, key(kEnter)});
  lookAtGrid = nullptr;
  EXPECT_EQ(seenRows[0].substr(0, 7), "item 7 ");
  EXPECT_EQ(seenRows[4].substr(0, 7), "item 11");
  EXPECT_EQ(seenColours[4], 14);
  EXPECT_EQ(seenColours[0], 7);
  EXPECT_EQ(readScreenAttr(3, 5) & 0x0F, 2);  // redrawn marked after "*"
  EXPECT_EQ(readScreenAttr(7, 5) & 0x0F, 14);
  bool marked = false;
  EXPECT_EQ(menuItem(25, &marked), "item 25");
  EXPECT_TRUE(marked);
  EXPECT_EQ(menuItem(26, &marked), "");
  EXPECT_FALSE(marked);
}

TEST_F(ConsoleMenuTest, MarksGrowWithTheItemsAndTerminaErases) {
  ASSERT_TRUE(cmdMenu("cria 1 1 10 2"));
  for (int i = 0; i < 60000; i++) menuAdd("x");
  script.assign({ext(kEnd), key(' '), key(kEnter)});
  MenuChoice choice = menuRun(1, false);
  bool marked = false;
  EXPECT_EQ(choice.position, 60000);
  menuItem(60000, &marked);
  EXPECT_TRUE(marked);
  ASSERT_TRUE(cmdMenu("termina"));
  EXPECT_EQ(readScreenRow(1).substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(readScreenRow(2).substr(0, 10), std::string(10, ' '));
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), 1);
}

TEST_F(ConsoleMenuTest, CtrlAltF9ReviewsTheScreenAndComesBack) {
  create(3, 3);
  Key review = ctrlAlt(kCtrlF9);
  EXPECT_EQ(run(1, {ext(kDown), review, key(kEsc), key(kEnter)}), (std::vector<std::string>{"2", "#13", "item 2"}));
}

TEST_F(ConsoleMenuTest, ArgumentsThatCannotBeRead) {
  EXPECT_FALSE(cmdMenu("cria 1 2 3"));
  EXPECT_FALSE(cmdMenu("cria 1 2 3 x"));
  EXPECT_FALSE(cmdMenu("cria 1 2 3 4 5"));
  EXPECT_FALSE(cmdMenu("adiciona"));
  EXPECT_FALSE(cmdMenu("adiciona \"a\" \"b\""));
  EXPECT_FALSE(cmdMenu("executa $p $k"));
  EXPECT_FALSE(cmdMenu("termina agora"));
  EXPECT_FALSE(cmdMenu("outra"));
}

}  // namespace
