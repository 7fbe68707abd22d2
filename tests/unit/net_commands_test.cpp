// The network commands run in-process against small servers and clients of
// the test on 127.0.0.1: an echo server, one that sends what it is given
// and falls silent, and a client for SERVE.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "interpreter/control.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "services/sockets.h"
#include "../helpers/loopback_listener.h"
#include "../helpers/stopped_clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// A server on an ephemeral port of 127.0.0.1 for one client: it records
// what came and answers with `reply` (or echoes each line when reply is
// "echo"), then keeps the connection open until the test ends.
struct TestServer {
  int listener = -1, port = 0;
  std::string reply;
  std::thread thread;
  std::atomic<bool> done{false};

  explicit TestServer(std::string answer, bool ipv6 = false) : reply(std::move(answer)) {
    listener = ipv6 ? listenOnLoopback6(port, 1) : listenOnLoopback(port, 1);
    thread = std::thread([this] { serve(); });
  }
  ~TestServer() {
    done = true;
    shutdown(listener, SHUT_RDWR);
    thread.join();
    close(listener);
  }
  void serve() {
    int c = accept(listener, nullptr, nullptr);
    if (c < 0) return;
    if (reply != "echo") send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    char buffer[256];
    timeval slice{0, 20000};
    setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
    while (!done) {
      long n = recv(c, buffer, sizeof buffer, 0);
      if (n == 0) break;
      if (n < 0) continue;
      {
        std::lock_guard<std::mutex> hold(lock);
        received.append(buffer, size_t(n));
      }
      arrived.notify_all();
      if (reply == "echo") send(c, buffer, size_t(n), MSG_NOSIGNAL);
    }
    close(c);
  }
  // What has come, once it holds `text` (or after 10 s, whatever came).
  std::string receivedOnce(const std::string& text) {
    std::unique_lock<std::mutex> hold(lock);
    arrived.wait_for(hold, std::chrono::seconds(10), [&] { return received.find(text) != std::string::npos; });
    return received;
  }

 private:
  std::mutex lock;
  std::condition_variable arrived;
  std::string received;
};

std::string var(const char* name) {
  std::string_view t = name;
  int slot = 0;
  EXPECT_TRUE(readVariable(t, slot)) << name;
  return variable(slot);
}

class NetCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OUVINO_CONSOLE", "headless", 1);
    setenv("OUVINO_AUDIO", "none", 1);
    resetInterpreter();
    clearKeyBuffer();
    clearScreen();
    setReadPauseMs(100);
  }
  void TearDown() override {
    resetInterpreter();
    while (netStarted()) netStop();
  }
  // Runs the lines ("PORT" standing for the server's port); true when the
  // run ended without an error.
  bool run(std::vector<std::string> lines, int port = 0) {
    resetInterpreter();
    int n = 0;
    for (std::string& line : lines) {
      for (size_t at; (at = line.find("PORT")) != std::string::npos;) line.replace(at, 4, std::to_string(port));
      storeLine(ansi(line.c_str()), ++n);
    }
    return !runScript().error;
  }
  static std::string screen() {
    std::string text;
    for (int row = 1; row <= 3; ++row) text += readScreenRow(row) + "\n";
    return text;
  }
};

TEST_F(NetCommandsTest, ALineGoesOutAndTheEchoComesBack) {
  TestServer server("echo");
  ASSERT_TRUE(run({"internet inicia", "conecta #1 \"127.0.0.1\" PORT", "escreve #1 \"abc\"", "le #1 $r",
                   "checa $s", "escreve #1 \"sem fim\" &", "fecha #1", "internet termina"},
                  server.port));
  EXPECT_EQ(var("$r"), "abc");
  EXPECT_EQ(var("$s"), "0");
  EXPECT_EQ(server.receivedOnce("sem fim"), "abc\r\nsem fim");
}

// LF alone ends a line, a bare LF is an empty line; a line that stops
// coming gives what came with status 1, after the time-out.
TEST_F(NetCommandsTest, LinesEndsAndTheTimeOut) {
  TestServer server("x\n\nr\r\npar");
  setReadPauseMs(2);  // the 30 s time-out in 300 pauses of 2 ms
  Clock::time_point start = Clock::now();
  ASSERT_TRUE(run({"internet inicia", "conecta #1 \"localhost\" PORT", "le #1 $a", "checa $sa", "le #1 $b",
                   "le #1 $c", "le #1 $d", "checa $sd", "fecha #1"},
                  server.port));
  EXPECT_EQ(var("$a"), "x");
  EXPECT_EQ(var("$sa"), "0");
  EXPECT_EQ(var("$b"), "");
  EXPECT_EQ(var("$c"), "r");
  EXPECT_EQ(var("$d"), "par");
  EXPECT_EQ(var("$sd"), "1");
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(550));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

// Lines the reader's buffer cannot hold in one receive: a line longer than
// it, and a CR at the end of one receive whose LF comes in the next.
TEST_F(NetCommandsTest, LinesSplitAcrossReceives) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  const std::string longLine(5000, 'a');
  const std::string filler(8191 - 5004, 'b');  // its CR is the last byte of the second receive
  const std::string sent = longLine + "\n" + "x\r\n" + filler + "\r\n" + "y\n";
  ASSERT_EQ(write(ends[1], sent.data(), sent.size()), long(sent.size()));
  close(ends[1]);
  LineReader* reader = newLineReader(ends[0]);
  std::string line;
  for (const std::string& expected : {longLine, std::string("x"), filler, std::string("y")}) {
    EXPECT_TRUE(readLine(*reader, line, 5));
    EXPECT_EQ(line, expected);
  }
  EXPECT_FALSE(readLine(*reader, line, 5));
  EXPECT_EQ(line, "");
  freeLineReader(reader);
  close(ends[0]);
}

// A line that comes during a pause is read when it comes, not when the
// pause is over; a pause with nothing coming still lasts its length.
TEST_F(NetCommandsTest, APauseEndsWhenTheLineComes) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  setReadPauseMs(3000);
  clockSetSource(&stoppedClock);
  std::thread peer([&] {
    // Meant to come while the reader is in its pause; on a slow machine it
    // may come before, which only makes the first read easier.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(write(ends[1], "abc\n", 4), 4);
  });
  LineReader* reader = newLineReader(ends[0]);
  std::string line;
  EXPECT_TRUE(readLine(*reader, line, 5));
  clockSetSource(nullptr);
  EXPECT_EQ(line, "abc");
  peer.join();
  setReadPauseMs(200);
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(readLine(*reader, line, 1));  // 11 pauses of 200 ms, nothing comes
  EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(2000));
  freeLineReader(reader);
  close(ends[0]);
  close(ends[1]);
}

// A port of 127.0.0.1 free a moment ago.
int freePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  close(s);
  return ntohs(a.sin_port);
}

TEST_F(NetCommandsTest, QuietAndLoudFormsOfAFailedConnection) {
  TestServer server("");
  struct Case {
    std::vector<std::string> lines;
    bool ok;
    const char* status;  // $s after the run, or nullptr
    const char* shown;   // on the screen, or nullptr
  } cases[] = {
      {{"internet inicia", "conecta #1 \"127.0.0.1\" \"abc\" &", "checa $s"}, true, "2", nullptr},
      {{"internet inicia", "conecta #1 \"127.0.0.1\" \"abc\""}, false, nullptr, "Erro na porta TCP/IP"},
      {{"internet inicia", "conecta #1 \"nao.existe.invalid\" 80 &", "checa $s"}, true, "1", nullptr},
      {{"internet inicia", "conecta #1 \"nao.existe.invalid\" 80"}, false, nullptr,
       "Erro de conexao: n\xE3o foi poss\xEDvel conectar a nao.existe.invalid: "},
      {{"internet inicia", "conecta #1 &", "checa $s"}, true, "1", nullptr},
      {{"conecta #1 \"127.0.0.1\" PORT &", "checa $s"}, true, "1", nullptr},  // the layer not started
      {{"conecta #1 \"127.0.0.1\" PORT"}, false, nullptr,
       "Erro de conexao: n\xE3o foi poss\xEDvel conectar a 127.0.0.1: a rede n\xE3o foi iniciada"},
      {{"internet inicia", "conecta #1 \"127.0.0.1\" CLOSED"}, false, nullptr,
       "Erro de conexao: n\xE3o foi poss\xEDvel conectar a 127.0.0.1: conex\xE3o recusada."},
      {{"internet inicia", "conecta #1 \"127.0.0.1\" PORT &", "checa $s", "fecha #1"}, true, "0", nullptr},
  };
  int closed = freePort();
  for (Case& c : cases) {
    clearScreen();
    while (netStarted()) netStop();
    for (std::string& line : c.lines)
      if (size_t at = line.find("CLOSED"); at != std::string::npos) line.replace(at, 6, std::to_string(closed));
    EXPECT_EQ(run(c.lines, server.port), c.ok) << c.lines.back();
    if (c.status) {
      EXPECT_EQ(var("$s"), c.status) << c.lines.back();
    }
    size_t shownAt = screen().find(c.shown ? c.shown : "Erro");
    EXPECT_EQ(shownAt != std::string::npos, c.shown != nullptr) << screen();
  }
}

// ::1 as a bare address and in brackets, the peer's address in IPv6's form.
TEST_F(NetCommandsTest, ConnectionsToAnIpv6Address) {
  for (const char* host : {"::1", "[::1]"}) {
    TestServer server("echo", true);
    if (server.listener < 0) GTEST_SKIP() << "no IPv6 here";
    ASSERT_TRUE(run({"internet inicia", std::string("conecta #1 \"") + host + "\" PORT", "escreve #1 \"seis\"",
                     "le #1 $r", "ip remoto #1 $p", "fecha #1"},
                    server.port))
        << host << screen();
    EXPECT_EQ(var("$r"), "seis") << host;
    EXPECT_EQ(var("$p"), "::1") << host;
  }
}

// A client over IPv4 or IPv6: the addresses are each family's own.
TEST_F(NetCommandsTest, ServeTakesOneClient) {
  for (const char* address : {"127.0.0.1", "::1"}) {
    bool six = address[0] == ':';
    int port = freePort();
    std::thread client([port, six] {
      int c = socket(six ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(port));
      sockaddr_in6 a6{};
      a6.sin6_family = AF_INET6;
      a6.sin6_addr = in6addr_loopback;
      a6.sin6_port = htons(uint16_t(port));
      sockaddr* to = six ? reinterpret_cast<sockaddr*>(&a6) : reinterpret_cast<sockaddr*>(&a);
      socklen_t length = six ? sizeof a6 : sizeof a;
      // Refused until SERVE listens: tried again for up to 20 s.
      for (int i = 0; i < 1000 && connect(c, to, length) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      send(c, "oi\n", 3, MSG_NOSIGNAL);
      // Open until the script closes its end (FECHA), so that the addresses
      // are read from a live connection.
      timeval limit{20, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      char rest;
      while (recv(c, &rest, 1, 0) > 0) {}
      close(c);
    });
    ASSERT_TRUE(run({"internet inicia", "serve #2 PORT", "observa #2 $o", "le #2 $r", "ip remoto #2 $p",
                     "ip local #2 $l", "observa #3 $f", "fecha #2"},
                    port));
    client.join();
    EXPECT_EQ(var("$r"), "oi") << address;
    EXPECT_EQ(var("$p"), address);
    EXPECT_EQ(var("$l"), address);
    EXPECT_EQ(var("$f"), "0") << "a closed channel has nothing to read";
  }
}

TEST_F(NetCommandsTest, ObserveKeysAndTheLayerCommands) {
  pushKey('k');
  ASSERT_TRUE(run({"observa teclado $k"}));
  EXPECT_EQ(var("$k"), "1");
  clearKeyBuffer();
  ASSERT_TRUE(run({"observa teclado $k"}));
  EXPECT_EQ(var("$k"), "0");
  EXPECT_FALSE(run({"observa teclado $k extra"}));
  EXPECT_FALSE(run({"internet inicia extra"}));
  EXPECT_TRUE(run({"internet termina", "INTERNET Inicia", "internet TERMINA"}));
  EXPECT_FALSE(run({"ip local #1 $a"})) << "no connection";
  EXPECT_FALSE(run({"ip perto #1 $a"}));
}

}  // namespace
