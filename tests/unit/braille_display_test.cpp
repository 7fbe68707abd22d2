// The console on a braille display: a BRLTTY of the test's own with its
// virtual driver and no screen, to which the test is the display.  It
// tells BRLTTY its 40 cells, reads the text BRLTTY shows ("Visual" lines)
// and the dots ("Braille" lines), and presses keys by name.  The program's
// side runs as it does for a user: the worker takes the display through
// BrlAPI on 127.0.0.1.  Every wait is for a line from BRLTTY or a state of
// the program; the guards only turn a hang into a failure.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "console/backend.h"
#include "console/braille_view.h"
#include "console/console.h"
#include "console/keys.h"
#include "ui/lineedit.h"
#include "ui/review.h"
#include "platform/braille/braille.h"
#include "base/codepage.h"
#include "speech/speech.h"
#include "temp_folder.h"

namespace {

constexpr int kCells = 40;
constexpr int kGuardMs = 30000;

int listenOn(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int boundPort(int s) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

// BrlAPI listens on 4101 + N: an N whose port is free now.
int freeApiNumber() {
  for (int n = 100 + getpid() % 20000, tries = 0; tries < 200; ++n, ++tries) {
    int s = listenOn(4101 + n);
    if (s < 0) continue;
    close(s);
    return n;
  }
  return -1;
}

// The display's side of the virtual driver's line protocol.
struct VirtualDisplay {
  int listener = -1, peer = -1;
  pid_t brltty = -1;
  std::string buffered, lastVisual, lastBraille;

  bool start(const std::string& folder, int apiNumber) {
    if (listener < 0) listener = listenOn(0);
    std::string device = "client:127.0.0.1:" + std::to_string(boundPort(listener));
    std::string api = "auth=none,host=127.0.0.1:" + std::to_string(apiNumber);
    std::string log = folder + "/brltty.log", pidFile = folder + "/brltty.pid";
    brltty = fork();
    if (brltty == 0) {
      // It goes with the test, however the test ends, and holds none of the
      // test's output (a runner waits for that output to close).
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      freopen(log.c_str(), "a", stdout);
      freopen(log.c_str(), "a", stderr);
      execlp("brltty", "brltty", "-n", "-e", "-q", "-Z", "-b", "vr", "-d", device.c_str(), "-x", "no", "-s", "no",
             "-A", api.c_str(), "-f", "/dev/null", "-F", "/dev/null", "-P", pidFile.c_str(), "-W", folder.c_str(),
             "-U", folder.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    pollfd p{listener, POLLIN, 0};
    if (brltty < 0 || poll(&p, 1, kGuardMs) != 1) return false;
    peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    buffered.clear();
    return peer >= 0 && send("cells " + std::to_string(kCells));
  }
  void stop() {
    if (brltty > 0) {
      kill(brltty, SIGTERM);
      waitpid(brltty, nullptr, 0);
    }
    brltty = -1;
    if (peer >= 0) close(peer);
    peer = -1;
  }
  ~VirtualDisplay() {
    stop();
    if (listener >= 0) close(listener);
  }
  bool send(const std::string& line) {
    std::string out = line + "\n";
    return ::send(peer, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
  }
  bool readLine(std::string& line) {
    for (;;) {
      size_t end = buffered.find('\n');
      if (end != std::string::npos) {
        line = buffered.substr(0, end);
        buffered.erase(0, end + 1);
        return true;
      }
      pollfd p{peer, POLLIN, 0};
      char bytes[512];
      if (poll(&p, 1, kGuardMs) != 1) return false;
      ssize_t got = recv(peer, bytes, sizeof bytes, 0);
      if (got <= 0) return false;
      buffered.append(bytes, got);
    }
  }
  // The text of a Visual line, its trailing blanks removed.
  static std::string visualText(const std::string& line) {
    std::string text = line.substr(8, line.rfind('"') - 8);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // Until BRLTTY shows this text (Windows-1252) and, when cursorCell is not
  // 0, dots 7 and 8 under that cell and no other.
  bool waitFor(const std::string& ansiText, int cursorCell = -1) {
    // BRLTTY sends the text only when it changed, the dots every time.
    std::string expected = ansiToUtf8(ansiText), line;
    bool textSeen = !lastVisual.empty() && visualText(lastVisual) == expected;
    while (readLine(line)) {
      if (line.rfind("Visual \"", 0) == 0) {
        lastVisual = line;
        textSeen = visualText(line) == expected;
      }
      if (line.rfind("Braille \"", 0) != 0) continue;
      lastBraille = line;
      if (textSeen && (cursorCell < 0 || cursorAt() == cursorCell)) return true;
    }
    ADD_FAILURE() << "not shown: \"" << ansiText << "\" with the cursor at " << cursorCell << ", last shown: " << lastVisual << "\n" << lastBraille;
    return false;
  }
  // The cell (from 1) whose dots include 7 and 8; 0 when none, -2 when more.
  int cursorAt() const {
    std::string cells = lastBraille.substr(9, lastBraille.rfind('"') - 9) + "|";
    int found = 0, cell = 1;
    for (size_t from = 0, bar; (bar = cells.find('|', from)) != std::string::npos; from = bar + 1, ++cell) {
      std::string dots = cells.substr(from, bar - from);
      if (dots.find('7') != std::string::npos && dots.find('8') != std::string::npos) found = found ? -2 : cell;
    }
    return found;
  }
};

// Keys come only from the display: the wait for one is a pause that the
// worker's wake-up ends.
const ConsoleBackend displayKeysOnly = [] {
  ConsoleBackend b{};
  b.name = "display keys";
  b.needKey = [] { waitMessage(); };
  b.inputEnded = [] { return false; };
  return b;
}();

class BrailleOnBrltty : public ::testing::Test {
 protected:
  TempFolder folder;
  VirtualDisplay display;
  int apiNumber = -1;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("braille"));
    apiNumber = freeApiNumber();
    ASSERT_GE(apiNumber, 0);
    ASSERT_TRUE(display.start(folder.root, apiNumber));
    setenv("BRLAPI_HOST", ("127.0.0.1:" + std::to_string(apiNumber)).c_str(), 1);
    setenv("BRLAPI_AUTH", "none", 1);
    consoleSetBackend(&displayKeysOnly);
    clearKeyBuffer();
    setTextAttribute(0x07);
    clearScreen();
    ASSERT_NE(brlapiBrailleDisplay(), nullptr) << "the braille module did not load";
    brailleViewStart(*brlapiBrailleDisplay());
  }
  void TearDown() override {
    brailleViewStop();
    display.stop();
    unsetenv("BRLAPI_HOST");
    unsetenv("BRLAPI_AUTH");
    EXPECT_TRUE(folder.leave());
  }
};

std::string eighty() {
  std::string text;
  for (int i = 0; i < 8; ++i) text += std::string(1, static_cast<char>('0' + i)) + "bcdefghij";
  return text;
}

// The line written, then an 80-character answer being edited: the window
// starts with the cursor, pans, follows a routing key, shows what the
// display's keyboard typed, and Enter ends the edit back on the line.
TEST_F(BrailleOnBrltty, LineAndEditedFieldWithCursorPanningRoutingAndTyping) {
  writeTextToConsole("Hora de come\xe7o?\r\n");
  ASSERT_TRUE(display.waitFor("Hora de come\xe7o?"));

  const std::string text = eighty();
  bool displayDone = false;
  std::thread user([&] {
    // The virtual driver passes a routing key's number as BRLTTY's cell
    // index from 0: "Route 5" is the sixth cell.
    displayDone = display.waitFor(text.substr(0, kCells), 1) && display.send("FWinRt") &&
                  display.waitFor(text.substr(kCells), 0) && display.send("Route 5") &&
                  display.waitFor(text.substr(kCells), 6) && display.send("PassDots 1") &&
                  display.waitFor(text.substr(kCells, 5) + "a" + text.substr(kCells + 5, kCells - 6), 7) &&
                  display.send("FWinLt") && display.waitFor(text.substr(0, kCells), 0);
    display.send("KEY_ENTER");  // ends the edit in any case
  });
  std::string answer = text;
  gotoXY(1, 5);
  int exitCode = editField(answer, 1, 5, 78, 100);
  user.join();
  EXPECT_TRUE(displayDone);
  EXPECT_EQ(exitCode, 13);
  EXPECT_EQ(answer, text.substr(0, 45) + "a" + text.substr(45));
  // The console line again: the row the field was written on, 78 columns
  // wide (the field showed all 81 characters).
  ASSERT_TRUE(display.send("FWinRt"));
  EXPECT_TRUE(display.waitFor(answer.substr(kCells, 78 - kCells)));
}

// In the review, routing moves the review cursor and the line keys move
// by rows (reading them as Down does); Esc typed on the display leaves.
TEST_F(BrailleOnBrltty, ReviewFollowsRoutingAndLineKeys) {
  writeTextToConsole("primeira linha\r\nsegunda linha\r\n");
  ASSERT_TRUE(display.waitFor("segunda linha"));
  gotoXY(1, 1);
  bool displayDone = false;
  std::thread user([&] {
    displayDone = display.waitFor("primeira linha", 1) && display.send("Route 9") &&
                  display.waitFor("primeira linha", 10) && display.send("LnDn") &&
                  display.waitFor("segunda linha", 1);
    display.send("KEY_ESCAPE");  // leaves the review in any case
  });
  reviewScreen();
  user.join();
  EXPECT_TRUE(displayDone);
  EXPECT_TRUE(display.waitFor("segunda linha"));
}

// BRLTTY ending and coming back (a restart) gives the display back to the
// program, which shows what it shows now.
TEST_F(BrailleOnBrltty, TakesTheDisplayAgainAfterBrlttyRestarts) {
  writeTextToConsole("antes\r\n");
  ASSERT_TRUE(display.waitFor("antes"));
  display.stop();
  writeTextToConsole("depois\r\n");
  ASSERT_TRUE(display.start(folder.root, apiNumber));
  EXPECT_TRUE(display.waitFor("depois"));
}

}  // namespace
