/*
 * Tests the terminal key decoder, fed one byte at a time, and terminal key input running on a
 * pseudo-terminal. Decoded keys come out as a string: a special key is a NUL followed by its code.
 * A key with modifiers is two NULs, then the held-modifier bits, then the code. The fixture swaps
 * in the headless backend, points key input at the slave end and types into the master end. It
 * must stop input and hand key input a new descriptor before closing both ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "console/backend.h"
#include "console/keys.h"
#include "console/terminal/terminal_input.h"

namespace {

// Resetting first keeps a sequence left pending by an earlier case out of this one. The final
// flush emits whatever is still pending as plain bytes, which is how a cut sequence and a lone Esc
// come out.
std::string decoded(const std::string& bytes) {
  terminalDecodeReset();
  std::string keys;
  for (unsigned char b : bytes) terminalDecode(b, keys);
  terminalDecodeFlush(keys);
  return keys;
}

// A special key as the decoder emits it: a NUL, then the code.
std::string special(int code) { return std::string(1, '\0') + static_cast<char>(code); }
// A special key typed with modifiers: Shift 1, Alt 2, Ctrl 4.
std::string modified(int held, int code) { return std::string(2, '\0') + static_cast<char>(held) + static_cast<char>(code); }

TEST(TerminalDecoder, KeysOfATerminal) {
  // CR LF folds into one Enter, but CR CR stays two, and LF alone is Enter. An unknown sequence is
  // dropped with all its bytes, while Esc O followed by an unknown byte keeps all three. UTF-8
  // becomes Windows-1252, with ? where no such form exists. A lone non-UTF-8 byte passes through
  // as Windows-1252, and a cut UTF-8 lead byte is kept without swallowing the next key.
  struct { const char* what; std::string bytes, keys; } cases[] = {
      {"printable", "aZ~", "aZ~"},
      {"CR is Enter", "\r", "\r"},
      {"CR LF is one Enter", "\r\nx", "\rx"},
      {"LF is Enter", "\n", "\r"},
      {"two LF are two Enters", "\n\n", "\r\r"},
      {"two CR are two Enters", "\r\r\n", "\r\r"},
      {"DEL and BS are Backspace", "\x7f\b", "\b\b"},
      {"Tab and Ctrl+letters stay", "\t\x01\x1a", "\t\x01\x1a"},
      {"NUL is dropped", std::string("a\0b", 3), "ab"},
      {"lone Esc", "\x1b", "\x1b"},
      {"Esc Esc", "\x1b\x1b", "\x1b\x1b"},
      {"Esc then a letter", "\x1bx", "\x1bx"},
      {"Esc then an arrow", "\x1b\x1b[A", "\x1b" + special(72)},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", special(72) + special(80) + special(77) + special(75)},
      {"application arrows", "\x1bOA\x1bOD", special(72) + special(75)},
      {"Home and End", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       special(71) + special(79) + special(71) + special(79) + special(71) + special(79) + special(71) +
           special(79)},
      {"Insert Delete PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", special(82) + special(83) + special(73) + special(81)},
      {"F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", special(59) + special(60) + special(61) + special(62)},
      {"F1-F5 of the Linux console", "\x1b[[A\x1b[[E", special(59) + special(63)},
      {"F1-F4 of rxvt", "\x1b[11~\x1b[14~", special(59) + special(62)},
      {"F5-F12", "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       special(63) + special(64) + special(68) + special(69) + special(70)},
      {"Ctrl+Up, Ctrl+End", "\x1b[1;5A\x1b[1;5F", modified(4, 113) + modified(4, 117)},
      {"Ctrl+Left, Ctrl+Right", "\x1b[1;5D\x1b[1;5C", modified(4, 115) + modified(4, 116)},
      {"Ctrl+F1, Ctrl+F12", "\x1b[1;5P\x1b[24;5~", modified(4, 94) + modified(4, 105)},
      {"Ctrl+F4, Ctrl+F5, Ctrl+F8, Ctrl+F11", "\x1b[1;5S\x1b[15;5~\x1b[19;5~\x1b[23;5~",
       modified(4, 97) + modified(4, 98) + modified(4, 101) + modified(4, 104)},
      {"Ctrl+PgUp (rxvt)", "\x1b[5^", modified(4, 132)},
      {"Shift+Insert, Ctrl+Insert", "\x1b[2;2~\x1b[2;5~", modified(1, 254) + modified(4, 255)},
      {"Shift+Up is Up with Shift", "\x1b[1;2A", modified(1, 72)},
      {"Shift+Right, Shift+Home, Shift+End", "\x1b[1;2C\x1b[1;2H\x1b[1;2F",
       modified(1, 77) + modified(1, 71) + modified(1, 79)},
      {"Alt+Right, Alt+F1", "\x1b[1;3C\x1b[1;3P", modified(2, 77) + modified(2, 59)},
      {"Ctrl+Alt+F9", "\x1b[20;7~", modified(6, 102)},
      {"Shift+Tab", "\x1b[Z", modified(1, 15)},
      {"unknown sequences are dropped whole", "\x1b[200~\x1b[?1;2c\x1b[99~x", "x"},
      {"Esc O then another key", "\x1bOk", "\x1bOk"},
      {"cut sequence at the end", "\x1b[1;", "\x1b[1;"},
      {"UTF-8 to Windows-1252", "\xc3\xa9\xc3\x87\xe2\x82\xac\xe2\x80\x9c", "\xe9\xc7\x80\x93"},
      {"no Windows-1252 form", "\xf0\x9f\x98\x80x", "?x"},
      {"a byte that is not UTF-8 is Windows-1252", "\xe9x\xa9", "\xe9x\xa9"},
      {"broken UTF-8 keeps the next key", "\xc3\r", "\xc3\r"},
  };
  // The case label is printed with any failure, so the failing entry is named.
  for (const auto& c : cases) EXPECT_EQ(decoded(c.bytes), c.keys) << c.what;
}

TEST(TerminalDecoder, SequenceWaitsForItsLastByte) {
  // Without a flush, the decoder holds the unfinished sequence: it reports pending and emits
  // nothing until ~ closes it as the same key as Esc [ H.
  terminalDecodeReset();
  std::string keys;
  for (unsigned char b : std::string("\x1b[1")) terminalDecode(b, keys);
  EXPECT_TRUE(terminalDecodePending());
  EXPECT_EQ(keys, "");
  terminalDecode('~', keys);
  EXPECT_FALSE(terminalDecodePending());
  EXPECT_EQ(keys, special(71));
}

// A real terminal (a pseudo-terminal here): raw mode while the program runs,
// typed keys taken at every pump, the settings given back at the end.
class TerminalKeys : public ::testing::Test {
 protected:
  // The two ends of the pseudo-terminal: the test types into master, and key input reads slave.
  int master = -1, slave = -1;
  // The slave's settings before key input touches them, compared at the end with those left after
  // keyInputStop.
  termios cooked{};
  const ConsoleBackend* previous = nullptr;

  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    tcgetattr(slave, &cooked);
    previous = &consoleBackend();
    consoleSetBackend(&headlessConsoleBackend);
    keyInputUseDescriptor(slave);
    clearKeyBuffer();
  }
  void TearDown() override {
    keyInputStop();
    // After stopping, key input is pointed at /dev/null, so nothing later reads from the slave
    // that is about to be closed.
    keyInputUseDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
    consoleSetBackend(previous);
    close(master);
    close(slave);
  }
  // Bytes written to the master arrive at the slave as typed input.
  void type(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  // Pumps until at least `count` keys wait, for up to 10 s: what was typed
  // has come through the terminal.
  static bool keysArrive(int count) {
    // 2000 rounds of 5 ms. keyPressed comes first in each round because it is the pump that takes
    // the terminal's bytes in.
    for (int polls = 0; polls < 2000; ++polls, usleep(5000))
      if (keyPressed() && keyCount() >= count) return true;
    return false;
  }
};

TEST_F(TerminalKeys, TypedKeysArriveAtThePumpInRawMode) {
  EXPECT_FALSE(keyPressed());
  termios raw{};
  tcgetattr(slave, &raw);
  // Raw mode clears line buffering and echo but keeps ISIG, so Ctrl+C and similar keys still raise
  // signals.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);

  type("ab\x1b[A\r");
  ASSERT_TRUE(keysArrive(5));
  EXPECT_EQ(keyCount(), 5);  // typed ahead: all of it is waiting
  // The Up sequence reads as two keys, 0 and then its code, which is why four typed keys leave
  // five waiting.
  for (int expected : {97, 98, 0, 72, 13}) EXPECT_EQ(readKey(), expected);

  type("\x1b");  // a lone Esc is known after a short gap
  ASSERT_TRUE(keysArrive(1));
  EXPECT_EQ(readKey(), 27);

  // Keys typed ahead are read with the modifiers each was typed with.
  type("\x1b[1;2Cx\x1b[20;7~");
  // Five keys: Shift+Right as 0 and 77, then x, then Ctrl+Alt+F9 as 0 and 102.
  ASSERT_TRUE(keysArrive(5));
  struct {
    int code;
    bool shift, ctrl, alt;
  } expected[] = {{0, true, false, false}, {77, true, false, false}, {'x', false, false, false},
                  {0, false, true, true},  {102, false, true, true}};
  for (const auto& e : expected) {
    EXPECT_EQ(readKey(), e.code);
    // keyModifiers reports what was held for the key just read. So the 0 and the code after it
    // carry the same modifiers, and the x read between them carries none.
    KeyModifiers held = keyModifiers();
    EXPECT_EQ(held.shift, e.shift) << e.code;
    EXPECT_EQ(held.ctrl, e.ctrl) << e.code;
    EXPECT_EQ(held.alt, e.alt) << e.code;
  }

  keyInputStop();
  tcgetattr(slave, &raw);
  // Stopping gives back the canonical and echo bits saved in SetUp.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), cooked.c_lflag & (ICANON | ECHO));
}

}  // namespace
