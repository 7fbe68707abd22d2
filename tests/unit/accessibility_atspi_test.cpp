// MSAA over a real accessibility bus: an Xvfb of its own with openbox, a
// session bus of its own (which starts the accessibility bus on demand),
// and the GTK 3 window of helpers/gtk_probe.py, which tells where its
// widgets are.  Focus is moved with keys (xdotool) and the events are taken
// with MSAA CHECA; points are read with MSAA CAPTURA.  Skipped when a piece
// is missing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "interpreter/store.h"
#include "interpreter/values.h"
#include "base/codepage.h"
#include "services/accessibility.h"
#include "interpreter/command_handlers.h"
#include "temp_folder.h"
#include "../helpers/own_desktop.h"

namespace {

bool runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

pid_t spawn(const std::vector<std::string>& args) { return own_desktop::start(args); }

void stop(pid_t& pid) { own_desktop::end(pid); }

const ConsoleBackend quietConsole = [] {
  ConsoleBackend b{};
  b.name = "quiet";
  return b;
}();

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
};

class AccessibilityOnBus : public testing::Test {
 protected:
  static inline pid_t xvfb = 0, manager = 0, bus = 0, probe = 0;
  static inline TempFolder folder;
  static inline std::map<std::string, Rect> widgets;
  static inline std::string missing;

  static bool piecesThere() {
    const char* needed[][2] = {{"command -v Xvfb", "Xvfb"}, {"command -v openbox", "openbox"},
                               {"command -v dbus-daemon", "dbus-daemon"}, {"command -v xdotool", "xdotool"},
                               {"test -x /usr/libexec/at-spi-bus-launcher", "at-spi2-core"},
                               {"/usr/bin/python3 -c 'import gi; gi.require_version(\"Gtk\", \"3.0\")'", "python3-gi"}};
    for (auto& n : needed)
      if (!runs(n[0])) return missing = n[1], false;
    return true;
  }

  static bool readWidgets() {
    for (int waited = 0; waited < 60000 && readFile(folder.root + "/widgets").empty(); waited += 50) usleep(50000);
    std::istringstream in(readFile(folder.root + "/widgets"));
    std::string name;
    for (Rect r; in >> name && name != "ready";) {
      in >> r.left >> r.top >> r.width >> r.height;
      widgets[name] = r;
    }
    return name == "ready";
  }

  // Everything the probe and this process need lives in the test's folder
  // and on the test's display: nothing is shared with a desktop or another
  // test running at the same time.
  static void SetUpTestSuite() {
    if (!piecesThere() || !folder.enter("accessibility_bus")) return;
    setenv("XDG_RUNTIME_DIR", folder.root.c_str(), 1);
    setenv("HOME", folder.root.c_str(), 1);
    std::string display = own_desktop::startXServer(xvfb);
    if (display.empty()) return void(missing = "a display");
    setenv("DISPLAY", display.c_str(), 1);
    if (!own_desktop::startWindowManager(manager)) return void(missing = "a window manager");
    std::string address = own_desktop::firstLine({"dbus-daemon", "--session", "--nofork", "--print-address=FD"}, bus);
    if (address.empty()) return void(missing = "a session bus");
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    unsetenv("AT_SPI_BUS_ADDRESS");
    probe = spawn({"/usr/bin/python3", TEST_SOURCE_DIR "/helpers/gtk_probe.py", folder.root + "/widgets"});
    if (!readWidgets()) missing = "the GTK window";
  }

  static void TearDownTestSuite() {
    accessibilitySetBackend(nullptr);
    for (pid_t* p : {&probe, &bus, &manager, &xvfb}) stop(*p);
    if (!folder.root.empty()) folder.leave();
  }

  void SetUp() override {
    if (!missing.empty()) GTEST_SKIP() << missing << " missing";
    consoleSetBackend(&quietConsole);
    resetInterpreter();
    unsetenv("OUVINO_DESKTOP");
    accessibilitySetBackend(nullptr);
    ASSERT_STREQ(accessibility().name, "at-spi") << "the accessibility bus did not answer";
  }

  static std::string reading(const char* form) {
    EXPECT_TRUE(cmdMsaa(std::string(form) + " v")) << form;
    return variable('v' - 'a');
  }

  static Rect area() {
    EXPECT_TRUE(cmdMsaa("AREA a b c d"));
    auto n = [](char name) { return std::atoi(variable(name - 'a').c_str()); };
    return {n('a'), n('b'), n('c'), n('d')};
  }

  static void expectNear(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.left, want.left, 3) << what;
    EXPECT_NEAR(got.top, want.top, 3) << what;
    EXPECT_NEAR(got.width, want.width, 3) << what;
    EXPECT_NEAR(got.height, want.height, 3) << what;
  }

  // Takes the watch's events, as they arrive, until one that starts with
  // `start` (at most 10 s).
  static bool takeUntil(const std::string& start, std::vector<std::string>& seen) {
    for (int waited = 0; waited < 10000; waited += 20) {
      while (reading("CHECA") == "1") {
        seen.push_back(reading("NOME") + "|" + reading("CODIGO") + "|" + reading("TIPO") + "|" + reading("VALOR"));
        if (seen.back().rfind(start, 0) == 0) return true;
      }
      delayMs(20);
    }
    return false;
  }

  static Rect centreOf(const std::string& widget) {
    Rect r = widgets[widget];
    return {r.left + r.width / 2, r.top + r.height / 2};
  }
};

// Keys move the focus from the button to the entry and back; the watch
// sees both, with their objects read on the program's own thread.
TEST_F(AccessibilityOnBus, FocusMovedWithKeysIsTaken) {
  ASSERT_TRUE(cmdMsaa("MONITORA"));
  // The registry tells the probe of the new listener before it answers our
  // registration, so any later call the probe answers (reading a point of
  // its window) comes after the probe has learnt that someone listens.
  Rect button = centreOf("button");
  ASSERT_TRUE(cmdMsaa("CAPTURA " + std::to_string(button.left) + " " + std::to_string(button.top)));
  ASSERT_TRUE(runs("xdotool key Tab"));
  std::vector<std::string> seen;
  ASSERT_TRUE(takeUntil("|42|", seen)) << "the entry's focus was not seen";
  ASSERT_TRUE(runs("xdotool key shift+Tab"));
  ASSERT_TRUE(takeUntil("Gravar|", seen)) << "the button's focus was not seen";
  expectNear(area(), widgets["button"], "the button's area");
  EXPECT_EQ(seen.front(), utf8ToAnsi("|42|texto editável|rádio livre"));
  EXPECT_EQ(seen.back(), utf8ToAnsi("Gravar|43|botão de ação|"));
  EXPECT_TRUE(cmdMsaa("FIM"));
}

TEST_F(AccessibilityOnBus, ThePointFindsTheWidgetUnderIt) {
  struct Case {
    const char* widget;
    const char *name, *code, *state, *value;
  } cases[] = {
      {"button", "Gravar", "43", "", ""},
      {"check", "Silenciar", "44", "indisponível", ""},  // ticked too: unavailable wins
      {"entry", "", "42", "", "rádio livre"},
      {"slider", "", "51", "", "42"},
  };
  for (const Case& c : cases) {
    Rect centre = centreOf(c.widget);
    ASSERT_TRUE(cmdMsaa("CAPTURA " + std::to_string(centre.left) + " " + std::to_string(centre.top)));
    EXPECT_EQ(reading("NOME"), utf8ToAnsi(c.name)) << c.widget;
    EXPECT_EQ(reading("CODIGO"), c.code) << c.widget;
    EXPECT_EQ(reading("ESTADO"), utf8ToAnsi(c.state)) << c.widget;
    EXPECT_EQ(reading("VALOR"), utf8ToAnsi(c.value)) << c.widget;
    expectNear(area(), widgets[c.widget], c.widget);
  }
  // Off the window: nothing there, and the texts are emptied.
  ASSERT_TRUE(cmdMsaa("CAPTURA 2 2"));
  EXPECT_EQ(reading("CODIGO"), "0");
  EXPECT_EQ(reading("NOME"), "");
}

}  // namespace
