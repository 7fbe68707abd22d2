// The automation commands on a real X desktop: an Xvfb of their own with
// openbox as the window manager, the x_probe window logging the keys and
// clicks it gets, and scripts run by rotela on that display.  The states
// and frames of the windows are read back through the X desktop of this
// process.  Skipped when Xvfb or openbox is missing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "empty_voice.h"
#include "../helpers/own_desktop.h"
#include "base/codepage.h"
#include "platform/desktop/desktop_backend.h"
#include "temp_folder.h"

namespace {

bool onPath(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The X server's keymap compiler complains of every keymap a spare keycode
// changes: the desktop's programs are quiet, the probes say what they meet.
pid_t spawn(const std::vector<std::string>& args) { return own_desktop::start(args, -1, false); }

void stop(pid_t& pid) { own_desktop::end(pid); }

template <typename Test>
bool waitFor(Test test, int milliseconds = 5000) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    if (test()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return test();
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

class DesktopOnX : public testing::Test {
 protected:
  static inline pid_t xvfb = 0, manager = 0;
  static inline bool managerReady = false;
  static inline std::string display;
  static inline TempFolder folder;

  static void SetUpTestSuite() {
    if (!onPath("Xvfb") || !onPath("openbox")) return;
    display = own_desktop::startXServer(xvfb);
    if (display.empty()) return;
    setenv("DISPLAY", display.c_str(), 1);
    managerReady = own_desktop::startWindowManager(manager);
    folder.enter("desktop_x11");
    writeEmptyVoice(folder.root + "/c");
  }

  static void TearDownTestSuite() {
    stop(manager);
    stop(xvfb);
    if (!folder.root.empty()) folder.leave();
  }

  const DesktopBackend* x = nullptr;
  std::vector<pid_t> probes;

  void SetUp() override {
    if (display.empty()) GTEST_SKIP() << "Xvfb or openbox missing";
    x = x11Desktop();
    ASSERT_NE(x, nullptr) << "the test display " << display << " does not open";
    ASSERT_TRUE(managerReady) << "openbox did not start";
    setLayout("us");
  }

  void TearDown() override {
    for (pid_t& p : probes) stop(p);
  }

  static void setLayout(const char* layout) {
    ASSERT_EQ(std::system(("setxkbmap " + std::string(layout)).c_str()), 0);
  }

  uint64_t windowTitled(const std::string& ansiTitle) {
    std::vector<DesktopWindow> windows;
    x->listWindows(windows);
    for (const DesktopWindow& w : windows)
      if (w.title == ansiTitle) return w.id;
    return 0;
  }

  // A probe window, managed and in the foreground; its log's path.
  std::string openProbe(const char* utf8Title, uint64_t& id) {
    static int count = 0;
    std::string log = folder.root + "/probe" + std::to_string(++count) + ".log";
    probes.push_back(spawn({X_PROBE_BINARY, log, utf8Title}));
    std::string title = utf8ToAnsi(utf8Title);
    // The manager has started: it gives a new window the focus, and the
    // window hears of it.
    EXPECT_TRUE(waitFor([&] { return (id = windowTitled(title)) != 0 && x->foreground() == id; }, 30000))
        << "the probe window never came to the foreground";
    EXPECT_TRUE(waitFor([&] { return readAll(log).find("focus in") != std::string::npos; }, 30000));
    return log;
  }

  // Runs a script (UTF-8) on the display; its screen in UTF-8.
  std::string run(const std::string& script) {
    std::ofstream(folder.root + "/script.cmd", std::ios::binary) << utf8ToAnsi(script);
    std::string cmd = "cd '" + folder.root + "' && env -u OUVINO_DESKTOP DISPLAY=" + display +
                      " OUVINO_CONSOLE=headless OUVINO_AUDIO=none OUVINO_DRIVE_C='" + folder.root +
                      "/c' XDG_CONFIG_HOME='" + folder.root + "' timeout 30 '" + ROTELA_BINARY +
                      "' script.cmd < /dev/null > screen 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0) << readAll(folder.root + "/screen");
    return readAll(folder.root + "/screen");
  }

  // What the probe was typed: its "text" lines joined.
  static std::string typed(const std::string& log, size_t from = 0) {
    std::string text;
    for (const std::string& line : lines(readAll(log).substr(from)))
      if (line.rfind("text ", 0) == 0) text += line.substr(5);
    return text;
  }

  // Where on the screen each click landed.
  static std::vector<std::string> clicksIn(const std::string& log) {
    std::vector<std::string> clicks;
    for (const std::string& line : lines(readAll(log))) {
      std::istringstream fields(line);
      std::string word;
      int button, x, y, rootX, rootY;
      if (fields >> word >> button >> x >> y >> rootX >> rootY && word == "button")
        clicks.push_back(std::to_string(rootX) + " " + std::to_string(rootY));
    }
    return clicks;
  }

  static std::vector<std::string> keyEvents(const std::string& log) {
    std::vector<std::string> events;
    for (const std::string& line : lines(readAll(log)))
      if (line.rfind("press ", 0) == 0 || line.rfind("release ", 0) == 0) events.push_back(line);
    return events;
  }
};

TEST_F(DesktopOnX, AccentsArriveOnAUsLayoutAndThroughBrazilianDeadKeys) {
  uint64_t id;
  std::string log = openProbe("Sonda", id);
  run("digita \"Olá, ação€\"\n");
  EXPECT_TRUE(waitFor([&] { return typed(log) == "Olá, ação€\r"; })) << typed(log);
  EXPECT_EQ(x->keyScan(0xE1), -1) << "a spare keycode kept its character";
  EXPECT_EQ(x->keyScan(0x80), -1);
  size_t before = readAll(log).size();
  setLayout("br");
  run("digita \"Olá, ação€ ~\"&\n");
  EXPECT_TRUE(waitFor([&] { return typed(log, before) == "Olá, ação€ ~"; })) << typed(log, before);
  std::string events = readAll(log).substr(before);
  EXPECT_NE(events.find("press dead_acute"), std::string::npos) << events;
  EXPECT_NE(events.find("press dead_tilde"), std::string::npos) << events;
  EXPECT_NE(events.find("press ccedilla"), std::string::npos) << events;  // ABNT2 has a key for it
}

TEST_F(DesktopOnX, AcionaPressesModifiersInOrder) {
  uint64_t id;
  std::string log = openProbe("Sonda", id);
  run("aciona \"ctrl+shift+esc\"\naciona \"A\"\n");
  std::vector<std::string> expected = {"press Shift_L",   "press Control_L",   "press Escape", "release Escape",
                                       "release Shift_L", "release Control_L", "press a",      "release a"};
  EXPECT_TRUE(waitFor([&] { return keyEvents(log) == expected; })) << readAll(log);
}

TEST_F(DesktopOnX, ClicksRelativeToTheForegroundWindowAndTheScreen) {
  uint64_t id;
  std::string log = openProbe("Sonda", id);
  int left, top, frame;
  ASSERT_TRUE(x->frame(id, left, top, frame));
  int screenX = left + 60, screenY = top + 70;
  std::string onScreen = std::to_string(screenX) + " " + std::to_string(screenY);
  // Apart by more than the manager's double-click time, so it sees no double click of its own.
  run("clica 10 20\nespera ms 600\nclica duplo tela " + std::to_string(screenX) + ", " + std::to_string(screenY) + "\n");
  // openbox, busy with its own grab of the first press, now and then loses
  // the second of two presses sent without a pause: one of them is enough.
  std::string relative = std::to_string(left + frame + 10) + " " + std::to_string(top + 4 + 20);
  EXPECT_TRUE(waitFor([&] {
    std::vector<std::string> clicks = clicksIn(log);
    return clicks.size() >= 2 && clicks[0] == relative && clicks[1] == onScreen &&
           (clicks.size() == 2 || (clicks.size() == 3 && clicks[2] == onScreen));
  })) << readAll(log);
  std::string screen = run("le mouse tela u v\nle mouse x y\nescreve u \" \" v \" \" x \" \" y\n");
  EXPECT_EQ(screen.substr(0, screen.find('\n')),
            onScreen + " " + std::to_string(screenX - left - frame) + " " + std::to_string(screenY - top - 4));
}

TEST_F(DesktopOnX, JanelaManagesWindowsFoundByTitle) {
  uint64_t notes, other;
  std::string notesLog = openProbe("Bloco de notas", notes);
  openProbe("Outra janela", other);
  auto stateBecomes = [&](WindowState s) { return waitFor([&] { return x->state(notes) == s; }, 3000); };
  run("janela maximiza \"*BLOCO\"\n");
  EXPECT_TRUE(stateBecomes(WindowState::Maximized));
  EXPECT_TRUE(waitFor([&] { return x->foreground() == notes; }));
  run("janela minimiza \"*BLOCO\"\n");
  EXPECT_TRUE(stateBecomes(WindowState::Minimized));
  run("janela normal \"*BLOCO\"\n");
  EXPECT_TRUE(stateBecomes(WindowState::Normal));
  EXPECT_EQ(run("janela fecha \"bloco\"\ncheca c\nescreve c\n").substr(0, 1), "1");
  EXPECT_EQ(run("janela fecha \"DE NOTAS*\"\ncheca c\nescreve c\n").substr(0, 1), "0");
  EXPECT_TRUE(waitFor([&] { return readAll(notesLog).find("closed") != std::string::npos; }));
  EXPECT_NE(windowTitled("Outra janela"), 0u);
}

TEST_F(DesktopOnX, EsperaSeesAWindowComeToTheForegroundAndCapturaReadsIt) {
  uint64_t first;
  openProbe("Primeira", first);
  // Meant to come while ESPERA waits for it; the wait ends when it comes.
  std::string later = "sleep 1; exec '" + std::string(X_PROBE_BINARY) + "' '" + folder.root + "/later.log' 'Janela Nova'";
  probes.push_back(spawn({"sh", "-c", later}));
  std::string screen = run(
      "espera 1 \"ninguem\"\ncheca a\nespera 30 \"janela nova\"\ncheca b\n"
      "captura titulo t\ncaptura foco f\ncaptura outra o\nescreve a b \"|\" t \"|\" f \"|\" o \"|\"\n");
  EXPECT_EQ(screen.substr(0, screen.find('\n')), "10|Janela Nova|Janela Nova||");
}

// The console window is one of the desktop's windows: HANDLE names it, and
// what the program types into it while it has the focus is read back as
// typed keys.
TEST_F(DesktopOnX, TheConsoleWindowTypesIntoItself) {
  std::ofstream(folder.root + "/script.cmd", std::ios::binary)
      << "titulo \"Console H\"\r\nespera 5 \"console h\"\r\nhandle h\r\ndigita \"oi\"\r\nle r\r\n"
         "abre #1 \"saida.txt\" &\r\nescreve #1 h\r\nescreve #1 r\r\nfecha #1\r\n";
  std::string cmd = "cd '" + folder.root + "' && rm -f saida.txt && exec env -u OUVINO_DESKTOP DISPLAY=" + display +
                    " OUVINO_CONSOLE=window OUVINO_AUDIO=none OUVINO_DRIVE_C='" + folder.root + "/c' XDG_CONFIG_HOME='" +
                    folder.root + "' timeout 30 '" + ROTELA_BINARY + "' script.cmd < /dev/null > screen 2>&1";
  probes.push_back(spawn({"sh", "-c", cmd}));  // stopped with the probes, should it still run
  uint64_t console = 0;
  EXPECT_TRUE(waitFor([&] { return (console = windowTitled("Console H")) != 0; }, 10000));
  EXPECT_TRUE(waitFor([&] { return readAll(folder.root + "/saida.txt").find("oi") != std::string::npos; }, 15000));
  EXPECT_EQ(readAll(folder.root + "/saida.txt"), std::to_string(console) + "\r\noi\r\n");
}

// The X error handler: a window destroyed after the listing is refused, not fatal.
TEST_F(DesktopOnX, AWindowGoneBetweenTheListingAndTheAction) {
  uint64_t id;
  openProbe("Efemera", id);
  std::vector<DesktopWindow> windows;
  x->listWindows(windows);
  stop(probes.back());
  ASSERT_TRUE(waitFor([&] { return windowTitled("Efemera") == 0; }));
  for (WindowAction a : {WindowAction::Close, WindowAction::Maximize, WindowAction::Minimize})
    EXPECT_FALSE(x->act(id, a));
  EXPECT_EQ(x->state(id), WindowState::Gone);
  EXPECT_EQ(x->title(id), "");
  int left, top, frame;
  EXPECT_FALSE(x->frame(id, left, top, frame));
  EXPECT_EQ(run("janela fecha \"EFEMERA\"\ncheca c\nescreve c\n").substr(0, 1), "1");
}

// The headless console has no clipboard of its own while a display is
// there: TRANSFERE PARA and CAPTURA CAMPO read what another program (xclip)
// holds, and what TRANSFERE DE gives is read by another program while the
// script waits.
TEST_F(DesktopOnX, TheHeadlessConsoleSharesTheDisplaysClipboard) {
  if (!onPath("xclip")) GTEST_SKIP() << "xclip missing";
  ASSERT_EQ(std::system("printf 'de fora a\303\247\303\243o' | xclip -selection clipboard -i"), 0);
  std::string screen = run("transfere para $t\nescreve $t\ncaptura campo c\nescreve c\n");
  EXPECT_EQ(screen.substr(0, screen.find("\nFim")), "de fora ação\nde fora ação") << screen;

  std::ofstream(folder.root + "/script.cmd", std::ios::binary)
      << utf8ToAnsi("seja $t \"do roteiro ação\"\ntransfere de $t\nespera 30\n");
  std::string cmd = "cd '" + folder.root + "' && exec env -u OUVINO_DESKTOP DISPLAY=" + display +
                    " OUVINO_CONSOLE=headless OUVINO_AUDIO=none OUVINO_DRIVE_C='" + folder.root +
                    "/c' XDG_CONFIG_HOME='" + folder.root + "' '" + ROTELA_BINARY + "' script.cmd < /dev/null > /dev/null 2>&1";
  pid_t script = spawn({"sh", "-c", cmd});
  std::string pasted = folder.root + "/colado.txt";
  EXPECT_TRUE(waitFor([&] {
    int status = std::system(("timeout 5 xclip -selection clipboard -o > '" + pasted + "' 2>/dev/null").c_str());
    return status == 0 && readAll(pasted) == "do roteiro ação";
  }, 15000)) << readAll(pasted);
  stop(script);
}

}  // namespace
