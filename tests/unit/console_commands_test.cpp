// Console commands whose effect is on the grid's state rather than on its
// text: colours, the cursor, the title, and the key notation.
#include <gtest/gtest.h>

#include <cstdlib>

#include "console/console.h"
#include "console/keys.h"
#include "interpreter/command_handlers.h"
#include "commands/console_commands.h"
#include "interpreter/store.h"

namespace {

class ConsoleCommands : public testing::Test {
 protected:
  void SetUp() override {
    // The console is chosen through the environment before the interpreter is reset, so these
    // commands run against the headless console and need no terminal.
    setenv("OUVINO_CONSOLE", "headless", 1);
    resetInterpreter();
    // The attribute holds the foreground in its low four bits and the background in its high four,
    // so each test starts from foreground 15 on background 0.
    setTextAttribute(0x0F);
  }
};

TEST_F(ConsoleCommands, ColoursChangeTheirHalfOfTheAttribute) {
  EXPECT_TRUE(cmdCor("4"));
  EXPECT_EQ(textAttribute(), 0x04);
  EXPECT_TRUE(cmdFundo("1"));
  EXPECT_EQ(textAttribute(), 0x14);
  // (16+2) is 18, whose low four bits are 2; the background 1 set just before is kept, giving
  // 0x12.
  EXPECT_TRUE(cmdCor("(16+2) lixo"));  // low four bits only; the rest is ignored
  EXPECT_EQ(textAttribute(), 0x12);
  // Arguments that cannot be read fail and leave the attribute as it was, as the check after them
  // shows.
  EXPECT_FALSE(cmdCor(""));
  EXPECT_FALSE(cmdFundo("\"azul\""));
  EXPECT_EQ(textAttribute(), 0x12);
}

TEST_F(ConsoleCommands, TelaPlacesTheCursorClamped) {
  EXPECT_TRUE(cmdTela("@10,5"));
  EXPECT_EQ(whereX(), 10);
  EXPECT_EQ(whereY(), 5);
  // Coordinates beyond the grid are held to its last column and row, 80 and 25.
  EXPECT_TRUE(cmdTela("@200,99"));
  EXPECT_EQ(whereX(), 80);
  EXPECT_EQ(whereY(), 25);
  EXPECT_FALSE(cmdTela("@x,1"));
  EXPECT_FALSE(cmdTela(""));
}

TEST_F(ConsoleCommands, TelaLetterVariableHoldsTheWord) {
  EXPECT_TRUE(executeLine("seja t \"@3,4\"", false));
  EXPECT_TRUE(cmdTela("t"));
  EXPECT_EQ(whereX(), 3);
  EXPECT_EQ(whereY(), 4);
}

TEST_F(ConsoleCommands, TituloSetsTheTitle) {
  EXPECT_TRUE(cmdTitulo("\"Gravador\""));
  EXPECT_EQ(consoleTitle(), "Gravador");
  EXPECT_FALSE(cmdTitulo(""));
}

// The third argument asks for the long form: three digits, one per modifier flag, and the
// character always as its code.
TEST(KeyNotation, CharactersControlsAndExtendedKeys) {
  setKeyModifiers({});
  EXPECT_EQ(keyNotation('A', 0, false), "A");
  EXPECT_EQ(keyNotation(13, 0, false), "#13");
  EXPECT_EQ(keyNotation(0, 59, false), "#0#59");
  EXPECT_EQ(keyNotation('A', 0, true), "000#65");
  setKeyModifiers({true, false, false});
  EXPECT_EQ(keyNotation('A', 0, true), "100#65");
  setKeyModifiers({false, true, true});
  EXPECT_EQ(keyNotation(0, 59, true), "011#0#59");
  // Cleared again so later tests see no modifiers.
  setKeyModifiers({});
}

}  // namespace
