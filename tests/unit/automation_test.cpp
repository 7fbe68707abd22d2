// The automation commands without a display: on the desktop of the console
// alone (keys land in the key buffer), and on a recording desktop whose
// layout, windows and pointer the tests choose, so the key events, clicks
// and window actions the commands send can be read back in order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "interpreter/command_handlers.h"
#include "interpreter/store.h"
#include "interpreter/values.h"
#include "base/codepage.h"
#include "commands/automation_commands.h"
#include "services/desktop.h"
#include "services/input_macros.h"

namespace {

// ---- a recording desktop ----------------------------------------------------

struct Recording {
  std::vector<std::string> events;
  std::vector<DesktopWindow> windows;
  std::vector<std::pair<uint64_t, WindowAction>> actions;
  bool brazilian = false;  // an ABNT2-like layout: dead ´ ~ ^ ` ¨, a key for ç
  uint64_t foreground = 0;
  std::string focusTitle;
  int left = 0, top = 0, frameWidth = 0;
  size_t escapeAfter = 0;  // the user presses Escape once this many key events went out (0: never)
} rec;

int recKeyScan(uint8_t ch) {
  if (rec.brazilian && ch == 0xE7) return 0xBA;                      // ç has its own key
  if (rec.brazilian && (ch == '~' || ch == '^' || ch == '`')) return -1;  // only dead there
  return consoleOnlyDesktop.keyScan(ch);
}

int recDeadKeyScan(uint8_t accent) {
  if (!rec.brazilian) return -1;
  switch (accent) {
    case 0xB4: return 0xDB;
    case '`': return 0xDB | kScanShift;
    case '~': return 0xDE;
    case '^': return 0xDE | kScanShift;
    case 0xA8: return '6' | kScanShift;
    default: return -1;
  }
}

void recKey(int virtualKey, bool up) {
  rec.events.push_back((up ? "up " : "down ") + std::to_string(virtualKey));
  if (rec.events.size() == rec.escapeAfter) pushKey(27);
}

bool recTypeCharacter(uint8_t ch) {
  rec.events.push_back("spare " + ansiToUtf8(std::string(1, static_cast<char>(ch))));
  return true;
}

void recSettle() {}
void recMove(int x, int y) { rec.events.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
void recButton(int b, bool up) { rec.events.push_back((up ? "release " : "press ") + std::to_string(b)); }

bool recPointer(int& x, int& y) {
  x = 300, y = 400;
  return true;
}

void recList(std::vector<DesktopWindow>& windows) { windows = rec.windows; }

// A window gone since the listing is refused, as the X desktop refuses it.
bool recAct(uint64_t window, WindowAction action) {
  rec.actions.push_back({window, action});
  return window != 666;
}

WindowState recState(uint64_t) { return WindowState::Normal; }
uint64_t recForeground() { return rec.foreground; }

std::string recTitle(uint64_t window) {
  for (const DesktopWindow& w : rec.windows)
    if (w.id == window) return w.title;
  return "";
}

bool recFrame(uint64_t, int& left, int& top, int& frameWidth) {
  left = rec.left, top = rec.top, frameWidth = rec.frameWidth;
  return true;
}

std::string recFocusTitle() { return rec.focusTitle; }

const DesktopBackend recordingDesktop = {
    "recording", recKeyScan, recDeadKeyScan, recKey,    recTypeCharacter, recSettle,
    recMove,     recButton,  recPointer,     recList,   recAct,           recState,
    recForeground, recTitle, recFrame,       recFocusTitle,    nullptr,          nullptr,
    nullptr};

// A console that shows nothing and takes no input of its own.
const ConsoleBackend quietConsole = [] {
  ConsoleBackend b{};
  b.name = "quiet";
  return b;
}();

std::string w(const char* utf8) { return utf8ToAnsi(utf8); }

std::string& letter(char name) { return variable(name - 'a'); }

DesktopWindow window(uint64_t id, const char* title, bool visible = true, bool minimized = false,
                     bool disabled = false) {
  DesktopWindow d;
  d.id = id, d.title = w(title), d.visible = visible, d.minimized = minimized, d.disabled = disabled;
  return d;
}

class Automation : public testing::Test {
 protected:
  void SetUp() override {
    consoleSetBackend(&quietConsole);
    desktopSetBackend(&recordingDesktop);
    resetInterpreter();
    flushKeys();
    rec = Recording{};
  }
  void TearDown() override {
    desktopSetBackend(nullptr);
    flushKeys();
  }
  static std::string keysWaiting() {
    std::string keys;
    while (keyCount() > 0) keys += static_cast<char>(readKey());
    return keys;
  }
  static std::vector<std::string> events(std::initializer_list<const char*> list) {
    return std::vector<std::string>(list.begin(), list.end());
  }
};

// ---- the desktop of the console alone -----------------------------------------

TEST_F(Automation, TypedTextAndKeysLandInTheConsolesKeyBuffer) {
  desktopSetBackend(&consoleOnlyDesktop);
  EXPECT_TRUE(cmdDigita(w("\"Olá, Ação!\"").c_str()));
  EXPECT_EQ(keysWaiting(), w("Olá, Ação!\r"));
  EXPECT_TRUE(cmdDigita("\"a~B\"&"));
  EXPECT_EQ(keysWaiting(), "a~B");
  EXPECT_TRUE(cmdAciona("\"A\""));  // the A key alone: a small a
  EXPECT_TRUE(cmdAciona("\"enter\""));
  EXPECT_TRUE(cmdAciona("\"F1\""));
  EXPECT_TRUE(cmdAciona("\"shift+tab\""));
  EXPECT_EQ(keysWaiting(), std::string("a\r\0;\0\x0F", 6));
  bool numLock = numLockState();
  EXPECT_TRUE(cmdAciona("\"#144\""));
  EXPECT_NE(numLockState(), numLock);
  EXPECT_EQ(keyCount(), 0);  // Num Lock flips a state, it sends no key
}

TEST_F(Automation, TheConsoleIsTheOnlyWindow) {
  desktopSetBackend(&consoleOnlyDesktop);
  setConsoleTitle("Meu Gravador");
  EXPECT_TRUE(cmdJanela("normal \"*MEU\""));
  EXPECT_EQ(interp.statusCode, 0);
  EXPECT_TRUE(cmdJanela("normal \"*GRAVADOR\""));  // the title does not begin with it
  EXPECT_EQ(interp.statusCode, 1);
  EXPECT_TRUE(cmdCaptura("titulo t"));
  EXPECT_EQ(letter('t'), "Meu Gravador");
  EXPECT_TRUE(cmdCaptura(w("TÍTULO t").c_str()));
  EXPECT_EQ(letter('t'), "Meu Gravador");
  EXPECT_TRUE(cmdCaptura("outra t"));
  EXPECT_EQ(letter('t'), "");
  EXPECT_TRUE(cmdHandle("h"));
  EXPECT_EQ(letter('h'), std::to_string(getpid()));
  EXPECT_TRUE(cmdClica("tela 10, 20"));  // nothing to click, and no failure
  int x, y;
  pointerPosition(x, y);
  EXPECT_EQ(x + y, 0);
}

// ---- key events in order ------------------------------------------------------

TEST_F(Automation, CombinationsPressAndReleaseModifiersInOrder) {
  EXPECT_TRUE(cmdAciona("\"ctrl+shift+esc\""));
  EXPECT_EQ(rec.events, events({"down 16", "down 17", "down 27", "up 27", "up 16", "up 17"}));
  rec.events.clear();
  EXPECT_TRUE(cmdAciona("\"CTRL+ALT+del\""));
  EXPECT_EQ(rec.events, events({"down 17", "down 18", "down 46", "up 46", "up 17", "up 18"}));
  rec.events.clear();
  EXPECT_TRUE(cmdAciona("\"a\""));
  EXPECT_TRUE(cmdAciona("\"A\""));  // no Shift: the key alone
  EXPECT_TRUE(cmdAciona("\"#65\""));
  EXPECT_EQ(rec.events, events({"down 65", "up 65", "down 65", "up 65", "down 65", "up 65"}));
}

TEST_F(Automation, KeyNamesAndTheirFailures) {
  struct Case {
    const char* text;
    bool ok;
    int virtualKey = 0;
    bool ctrl = false, shift = false, alt = false;
  } cases[] = {
      {"CTRL+SHIFT+ALT+F12", true, 123, true, true, true},
      {"PAGEDN", true, 34, false, false, false},
      {"ALT+X", true, 'X', false, false, true},
      {"#255", true, 255, false, false, false},
      {"SHIFT+CTRL+X", false},  // the prefixes are tested once, in their order
      {"CTRL+", false},
      {"F13", false},
      {"F0", false},
      {"#X", false},
      {"#", false},
      {"#256", false},  // no key number spills into the modifiers
      {"#-1", false},
      {"XY", false},
  };
  for (const Case& c : cases) {
    NamedKey key;
    ASSERT_EQ(parseKeyName(c.text, key), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(key.virtualKey, c.virtualKey) << c.text;
    EXPECT_EQ(key.ctrl, c.ctrl) << c.text;
    EXPECT_EQ(key.shift, c.shift) << c.text;
    EXPECT_EQ(key.alt, c.alt) << c.text;
  }
  for (const char* args : {"\"shift+ctrl+x\"", "\"ctrl+\"", "\"F13\"", "\"#x\"", "\"\"", "\"a\" b", ""})
    EXPECT_FALSE(cmdAciona(args)) << args;
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(Automation, AccentsGoThroughDeadKeysOrTheSpareKey) {
  rec.brazilian = true;
  typeText(w("áÂç€~\t"), 0);
  EXPECT_EQ(rec.events, events({"down 219", "up 219",                    // dead ´
                                "down 65", "up 65",                      // a
                                "down 16", "down 222", "up 222", "up 16",  // dead ^
                                "down 16", "down 65", "up 65", "up 16",    // A
                                "down 186", "up 186",                    // the ç key
                                "spare €", "spare ~",                    // no key for them
                                "down 17", "down 73", "up 73", "up 17"}));  // Tab: Ctrl+I
  rec.events.clear();
  rec.brazilian = false;  // a US layout: no dead keys at all
  typeText(w("õ"), 0);
  EXPECT_EQ(rec.events, events({"spare õ"}));
}

// ---- the pointer --------------------------------------------------------------

TEST_F(Automation, ClicksOnTheScreenOrTheForegroundWindow) {
  rec.windows = {window(7, "Bloco")};
  rec.foreground = 7, rec.left = 50, rec.top = 60, rec.frameWidth = 4;
  struct Case {
    const char* args;
    bool ok;
    std::vector<std::string> events;
  } cases[] = {
      {"tela 100, 200", true, {"move 100,200", "press 0", "release 0"}},
      {"10 20", true, {"move 64,84", "press 0", "release 0"}},
      {"duplo tela 1,2", true, {"move 1,2", "press 0", "release 0", "press 0", "release 0"}},
      {"NULO TELA -3 ,4", true, {"move -3,4"}},
      {"tela 1 2 3", false, {"move 1,2", "press 0", "release 0"}},  // clicked, then refused
      {"tela x 2", false, {}},
      {"tela 1.5 2", false, {}},
      {"tela $10 2", false, {}},  // decimal only
      {"tela 1", false, {}},
  };
  for (const Case& c : cases) {
    rec.events.clear();
    EXPECT_EQ(cmdClica(c.args), c.ok) << c.args;
    EXPECT_EQ(rec.events, c.events) << c.args;
  }
}

// Origins and offsets at the ends of 32 bits: added without overflow and
// held to what a screen coordinate can be.
TEST_F(Automation, ExtremeCoordinatesAreHeldToTheScreen) {
  rec.windows = {window(7, "Bloco")};
  rec.foreground = 7;
  struct Case {
    int left, top, frameWidth;
    const char* args;
    const char* move;
  } cases[] = {
      {0, 0, 0, "nulo tela 2147483647, -2147483648", "move 32767,-32767"},
      {2147483647, 2147483647, 2147483647, "nulo 2147483647 2147483647", "move 32767,32767"},
      {-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, "nulo -2147483648 -2147483648", "move -32767,-32767"},
      {2147483647, -2147483647 - 1, 0, "nulo -2147483648 2147483647", "move -1,3"},
      {30000, 100, 4, "nulo 5000 -200", "move 32767,-96"},
  };
  for (const Case& c : cases) {
    rec.left = c.left, rec.top = c.top, rec.frameWidth = c.frameWidth;
    rec.events.clear();
    EXPECT_TRUE(cmdClica(c.args)) << c.args;
    EXPECT_EQ(rec.events, events({c.move})) << c.args;
  }
}

TEST_F(Automation, LeMouseIsRelativeToTheSameOrigin) {
  rec.windows = {window(7, "Bloco")};
  rec.foreground = 7, rec.left = 50, rec.top = 60, rec.frameWidth = 4;
  EXPECT_TRUE(executeLine("le mouse x y", false));
  EXPECT_EQ(letter('x') + " " + letter('y'), "246 336");
  EXPECT_TRUE(executeLine("le mouse tela x y", false));
  EXPECT_EQ(letter('x') + " " + letter('y'), "300 400");
}

// ---- windows ------------------------------------------------------------------

TEST_F(Automation, JanelaActsOnTheFirstMatchingWindow) {
  std::string longTitle(150, 'X');
  longTitle += "FIM";
  rec.windows = {window(1, "Bloco escondido", false),
                 window(2, "Bloco desativado", true, false, true),
                 window(3, ""),
                 window(4, longTitle.c_str()),
                 window(5, "Sem título - Bloco de notas", false, true),  // minimised counts
                 window(6, "Bloco de notas"),
                 window(7, "Outro bloco de notas")};
  struct Case {
    const char* args;
    uint64_t window;  // 0: none matched
    WindowAction action = WindowAction::Close;
  } cases[] = {
      {"maximiza \"*BLOCO\"", 6, WindowAction::Maximize},
      {"MINIMIZA \"NOTAS\"", 5, WindowAction::Minimize},
      {"fecha \"DE NOTAS*\"", 5, WindowAction::Close},
      {"normal \"*OUTRO BLOCO DE NOTAS*\"", 7, WindowAction::Normal},
      {"fecha \"bloco\"", 0},         // patterns are not upper-cased
      {"fecha \"ESCONDIDO\"", 0},     // neither visible nor minimised
      {"fecha \"DESATIVADO\"", 0},
      {"fecha \"FIM\"", 0},           // past the 143 characters read
      {"*FECHA* \"NADA\"", 0},        // an unknown action fails only on a match
  };
  for (const Case& c : cases) {
    rec.actions.clear();
    EXPECT_TRUE(cmdJanela(c.args)) << c.args;
    EXPECT_EQ(interp.statusCode, c.window ? 0 : 1) << c.args;
    if (!c.window) EXPECT_TRUE(rec.actions.empty()) << c.args;
    else EXPECT_EQ(rec.actions, (std::vector<std::pair<uint64_t, WindowAction>>{{c.window, c.action}})) << c.args;
  }
  EXPECT_FALSE(cmdJanela("abre \"*BLOCO\""));
  EXPECT_FALSE(cmdJanela("fecha"));
}

TEST_F(Automation, AWindowGoneBeforeTheActionIsNoFailure) {
  rec.windows = {window(666, "Some logo")};
  EXPECT_TRUE(cmdJanela("fecha \"SOME\""));
  EXPECT_EQ(interp.statusCode, 0);
  EXPECT_EQ(rec.actions.size(), 1u);
}

TEST_F(Automation, CapturaReadsTitlesFocusAndField) {
  std::string longTitle(300, 'T');
  rec.windows = {window(9, longTitle.c_str())};
  rec.foreground = 9;
  rec.focusTitle = "campo";
  EXPECT_TRUE(cmdCaptura("ativa a"));
  EXPECT_EQ(letter('a'), std::string(254, 'T'));
  EXPECT_TRUE(cmdCaptura("foco a"));
  EXPECT_EQ(letter('a'), "campo");
  copyToClipboard(std::string(400, 'c').c_str());
  EXPECT_TRUE(cmdCaptura("campo a"));
  EXPECT_EQ(letter('a'), std::string(254, 'c'));
  EXPECT_EQ(rec.events, events({"down 36", "up 36", "down 16", "down 35", "up 35", "up 16", "down 17", "down 45",
                                "up 45", "up 17"}));
  rec.foreground = 0;
  EXPECT_TRUE(cmdCaptura("titulo a"));
  EXPECT_EQ(letter('a'), "");
  EXPECT_FALSE(cmdCaptura("titulo"));
  EXPECT_FALSE(cmdCaptura("titulo 5"));
}

// ---- the clipboard ------------------------------------------------------------

TEST_F(Automation, TransfereKeepsItsLimits) {
  variable(0) = w("Olá");
  EXPECT_TRUE(cmdTransfere("de a"));
  EXPECT_TRUE(cmdTransfere("PARA b"));
  EXPECT_EQ(letter('b'), w("Olá"));
  variable(0) = std::string(2000, 'x');
  EXPECT_TRUE(cmdTransfere("de a"));  // the first 1024 characters go
  char buffer[4096];
  pasteFromClipboard(buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer), std::string(1024, 'x'));
  copyToClipboard(std::string(2000, 'y').c_str());
  EXPECT_TRUE(cmdTransfere("para b"));
  EXPECT_EQ(letter('b'), std::string(1023, 'y'));
  for (const char* args : {"dea", "para", "de a b", "com a", "para b lixo", ""})
    EXPECT_FALSE(cmdTransfere(args)) << args;
}

// Escape stops a long DIGITA before its next character, without the Enter,
// and the line fails; the Escape is taken, other keys wait.
TEST_F(Automation, EscapeStopsTyping) {
  pushKey('k');
  rec.escapeAfter = 4;  // after "a" went down and up, and "b"
  EXPECT_FALSE(cmdDigita("\"abcdef\""));
  EXPECT_EQ(rec.events, events({"down 65", "up 65", "down 66", "up 66"}));
  EXPECT_EQ(keysWaiting(), "k");
}

TEST_F(Automation, DigitaRefusesWhatFollowsTheValue) {
  EXPECT_FALSE(cmdDigita("\"a\" b"));
  EXPECT_FALSE(cmdDigita("\"a\" &&"));
  EXPECT_FALSE(cmdDigita(""));
  EXPECT_TRUE(rec.events.empty());
}

}  // namespace
