// The TLS channel over a scripted stand-in for the library: the retry rules
// of reads and writes (each pause seen in the time between the library's
// calls), the error line on the console, attaching and detaching, the
// library started once with the configuration's choice about checking, and
// connectTls over a TCP listener of the test.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "../helpers/loopback_listener.h"
#include "console/console.h"
#include "services/sockets.h"
#include "services/tls_channel.h"
#include "temp_folder.h"
#include "tlsponte.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- the stand-in library --------------------------------------------------------

struct Answer {
  int count, code;
};

struct Fake {
  std::deque<Answer> answers;          // one per lessl or escrevessl, then its code
  int code = 0;                        // what obtemerrossl answers now
  int handshake = 1;                   // what tentaconectar answers
  int pending = 0;                     // what temdadossl answers
  std::vector<std::string> calls;      // the calls in order, with their arguments
  std::vector<Clock::time_point> transfers;  // when each lessl or escrevessl came
  std::string optOutSeen;              // the checking variable when the context was made
} fake;

int fakeTransfer(const char* name) {
  fake.calls.push_back(name);
  fake.transfers.push_back(Clock::now());
  Answer a = fake.answers.empty() ? Answer{0, 99} : fake.answers.front();
  if (!fake.answers.empty()) fake.answers.pop_front();
  fake.code = a.code;
  return a.count;
}

int fakeInit() { return fake.calls.push_back("inicializassl"), 1; }
int fakeContext() {
  const char* v = std::getenv(TLSPONTE_SEM_VERIFICACAO);
  fake.optOutSeen = v ? v : "(unset)";
  return fake.calls.push_back("criacontextossl"), 1;
}
int fakeSocket(const char* host) { return fake.calls.push_back(std::string("criasocketssl ") + host), 1; }
int fakeConnect(int socket) { return fake.calls.push_back("conectassl " + std::to_string(socket)), 1; }
int fakeHandshake() { return fake.calls.push_back("tentaconectar"), fake.handshake; }
int fakeRead(void*, int) { return fakeTransfer("lessl"); }
int fakeWrite(const void*, int) { return fakeTransfer("escrevessl"); }
int fakeError() { return fake.code; }
int fakePending() { return fake.pending; }
int fakeShutdown() { return fake.calls.push_back("desligassl"), 1; }

const TlsLibrary kFake = {fakeInit, fakeContext, fakeSocket, fakeConnect, fakeHandshake,
                          fakeRead, fakeWrite,   fakeError,  fakePending, fakeShutdown};

class TlsChannelTest : public testing::Test {
protected:
  void SetUp() override {
    fake = Fake{};
    tlsUseLibrary(&kFake);
    tlsRestart();
    clearScreen();
  }
  void TearDown() override {
    tlsRestart();
    tlsUseLibrary(nullptr);
  }
};

long long msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

// ---- reads and writes -----------------------------------------------------------

struct RetryCase {
  const char* name;
  bool write;
  std::vector<Answer> answers;
  int result;
  const char* message;  // the console's first row afterwards ("" when nothing is written)
};

// Every answer but the last is followed by a pause; the last one by a pause
// only when its code is the "give up after one pause" code of that direction.
const RetryCase kRetryCases[] = {
    {"read_retries_want_read_then_counts", false, {{0, 2}, {0, 2}, {0, 2}, {7, 0}}, 7, ""},
    {"read_want_write_pauses_once_and_counts", false, {{5, 3}}, 5, ""},
    {"read_clean_end_is_silent", false, {{0, 6}}, -1, ""},
    {"read_abrupt_end_is_silent", false, {{0, 5}}, -1, ""},
    {"read_error_is_written", false, {{0, 1}}, -1, "Erro SSL: 1"},
    {"read_other_code_is_written", false, {{0, 2}, {0, 12}}, -1, "Erro SSL: 12"},
    {"read_nothing_and_no_error", false, {{0, 0}}, 0, ""},
    {"write_retries_want_write_then_counts", true, {{0, 3}, {0, 3}, {0, 3}, {4, 0}}, 4, ""},
    {"write_want_read_pauses_once_and_counts", true, {{0, 2}}, 0, ""},
    {"write_clean_end_is_silent", true, {{0, 6}}, -1, ""},
    {"write_error_is_silent", true, {{0, 1}}, -1, ""},
    {"write_abrupt_end_after_a_retry", true, {{0, 3}, {0, 5}}, -1, ""},
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class TlsChannelRetryTest : public TlsChannelTest, public testing::WithParamInterface<RetryCase> {};

bool pausesAfter(const RetryCase& c, size_t i) {
  if (i + 1 < c.answers.size()) return true;
  return c.answers[i].code == (c.write ? 2 : 3);
}

TEST_P(TlsChannelRetryTest, FollowsTheRules) {
  const RetryCase& c = GetParam();
  fake.answers.assign(c.answers.begin(), c.answers.end());
  char buffer[64] = "data";
  gotoXY(1, 1);
  int result = c.write ? tlsWrite(buffer, 4) : tlsRead(buffer, sizeof buffer);
  Clock::time_point end = Clock::now();
  EXPECT_EQ(result, c.result);
  ASSERT_EQ(fake.transfers.size(), c.answers.size()) << "calls of the library";
  fake.transfers.push_back(end);
  for (size_t i = 0; i < c.answers.size(); i++) {
    long long gap = msBetween(fake.transfers[i], fake.transfers[i + 1]);
    if (pausesAfter(c, i))
      EXPECT_GE(gap, 95) << "no pause after answer " << i;
    else
      EXPECT_LT(gap, 50) << "a pause after answer " << i;
  }
  std::string row = readScreenRow(1);
  EXPECT_EQ(row.substr(0, row.find_last_not_of(' ') + 1), c.message);
  // The message ends its line: the next output starts a row below.
  EXPECT_EQ(whereX(), 1);
  EXPECT_EQ(whereY(), *c.message ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(TlsChannel, TlsChannelRetryTest, testing::ValuesIn(kRetryCases),
                         [](const testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

// ---- attaching, pending data, detaching -------------------------------------------

TEST_F(TlsChannelTest, AttachHandsHostAndSocketToTheLibraryThenShakesHands) {
  EXPECT_TRUE(tlsAttach(7, "example.org"));
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"criasocketssl example.org", "conectassl 7", "tentaconectar"}));
  EXPECT_TRUE(tlsActive());
  EXPECT_EQ(tlsSocket(), 7);
}

TEST_F(TlsChannelTest, PendingDataCountsOnlyWhileAttached) {
  fake.pending = 1;
  EXPECT_FALSE(tlsPending());
  ASSERT_TRUE(tlsAttach(7, "h"));
  EXPECT_TRUE(tlsPending());
  fake.pending = 0;
  EXPECT_FALSE(tlsPending());
  fake.pending = 1;
  tlsDetach();
  EXPECT_EQ(fake.calls.back(), "desligassl");
  EXPECT_FALSE(tlsPending());
  EXPECT_FALSE(tlsActive());
  EXPECT_EQ(tlsSocket(), 0);
}

// Only an answer above 0 is a handshake made; a failed one also ends what
// was attached before, since the library has replaced it.
TEST_F(TlsChannelTest, FailedHandshakeLeavesNothingAttached) {
  for (int answer : {0, -1}) {
    fake.handshake = 1;
    ASSERT_TRUE(tlsAttach(7, "h"));
    fake.handshake = answer;
    EXPECT_FALSE(tlsAttach(8, "h")) << answer;
    EXPECT_FALSE(tlsActive()) << answer;
    fake.pending = 1;
    EXPECT_FALSE(tlsPending()) << answer;
  }
}

// ---- starting the library ---------------------------------------------------------

TEST_F(TlsChannelTest, LibraryStartsOnceUntilRestarted) {
  EXPECT_TRUE(tlsInit());
  EXPECT_TRUE(tlsInit());
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"inicializassl", "criacontextossl"}));
  tlsRestart();
  EXPECT_TRUE(tlsInit());
  EXPECT_EQ(fake.calls.size(), 4u);
}

// The key SSLSEMVERIFICACAO of section ROTELA: a value beginning with "S"
// (either case) turns checking off for the context, through the library's
// variable, which is cleared again; nothing else does, not even the
// variable set beforehand in the environment.
TEST_F(TlsChannelTest, ConfigurationKeyAloneTurnsCheckingOff) {
  struct {
    const char* ini;
    const char* seen;
  } cases[] = {
      {"[ROTELA]\nSSLSEMVERIFICACAO=S\n", "1"},  {"[rotela]\nsslsemverificacao=sim\n", "1"},
      {"[ROTELA]\nSSLSEMVERIFICACAO=N\n", "(unset)"}, {"[ROTELA]\nSSLSEMVERIFICACAO=1\n", "(unset)"},
      {"[ROTELA]\nSSLSEMVERIFICACAO=\n", "(unset)"},  {"[OUVINO]\nSSLSEMVERIFICACAO=S\n", "(unset)"},
      {"", "(unset)"},
  };
  TempFolder folder;
  ASSERT_TRUE(folder.enter("tls_config"));
  ASSERT_EQ(mkdir("Ouvino", 0700), 0);
  ASSERT_EQ(mkdir("c", 0700), 0);
  setenv("XDG_CONFIG_HOME", folder.root.c_str(), 1);
  setenv("OUVINO_DRIVE_C", (folder.root + "/c").c_str(), 1);
  for (const auto& c : cases) {
    writeFile("Ouvino/Ouvino.ini", c.ini);
    setenv(TLSPONTE_SEM_VERIFICACAO, "1", 1);  // inherited: not the program's choice
    tlsRestart();
    tlsInit();
    EXPECT_EQ(fake.optOutSeen, c.seen) << c.ini;
    EXPECT_EQ(std::getenv(TLSPONTE_SEM_VERIFICACAO), nullptr) << c.ini;
  }
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("OUVINO_DRIVE_C");
  EXPECT_TRUE(folder.leave());
}

// ---- connectTls over a TCP listener of the test -------------------------------------

struct Listener {
  int socket = -1, port = 0;
  Listener() { socket = listenOnLoopback(port); }
  ~Listener() { close(socket); }
  // The next connection, or -1 after a second.
  int accepted() {
    timeval limit{1, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return accept(socket, nullptr, nullptr);
  }
};

// Whether the peer of an accepted connection has closed it (within a second).
bool peerClosed(int connection) {
  timeval limit{1, 0};
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char byte;
  return recv(connection, &byte, 1, 0) == 0;
}

class TlsConnectTest : public TlsChannelTest {
protected:
  Listener listener;
  void SetUp() override {
    TlsChannelTest::SetUp();
    netStart();
  }
  void TearDown() override {
    netStop();
    TlsChannelTest::TearDown();
  }
};

TEST_F(TlsConnectTest, HandshakeMadeGivesTheAttachedSocket) {
  int socket = connectTls("127.0.0.1", listener.port);
  ASSERT_GE(socket, 0);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"inicializassl", "criacontextossl", "criasocketssl 127.0.0.1",
                                                  "conectassl " + std::to_string(socket), "tentaconectar"}));
  EXPECT_TRUE(tlsActive());
  EXPECT_EQ(tlsSocket(), socket);
  int peer = listener.accepted();
  closeConnection(socket);
  EXPECT_EQ(fake.calls.back(), "desligassl");
  EXPECT_FALSE(tlsActive());
  EXPECT_TRUE(peerClosed(peer));
  close(peer);
}

TEST_F(TlsConnectTest, HandshakeFailedClosesTheConnection) {
  fake.handshake = 0;
  EXPECT_EQ(connectTls("127.0.0.1", listener.port), -1);
  EXPECT_FALSE(tlsActive());
  int peer = listener.accepted();
  ASSERT_GE(peer, 0);
  EXPECT_TRUE(peerClosed(peer));
  close(peer);
}

// Nothing to attach to: the library is started but gets no connection.
TEST_F(TlsConnectTest, NoTcpConnectionNoHandshake) {
  int port = listener.port;
  close(listener.socket);
  listener.socket = -1;
  EXPECT_EQ(connectTls("127.0.0.1", port), -1);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"inicializassl", "criacontextossl"}));
}

// With standard input closed the connection gets descriptor 0, which is as
// much a socket as any: without its TLS it must not come back as a TLS
// connection, and with it, it is the TLS socket.
TEST_F(TlsConnectTest, DescriptorZeroIsTreatedLikeAnyOther) {
  int savedInput = dup(0);
  ASSERT_GE(savedInput, 0);
  for (int handshake : {0, 1}) {
    close(0);
    fake.handshake = handshake;
    int socket = connectTls("127.0.0.1", listener.port);
    int peer = listener.accepted();
    EXPECT_EQ(fake.calls.at(3), "conectassl 0") << "the connection did not get descriptor 0";
    if (handshake) {
      EXPECT_EQ(socket, 0);
      EXPECT_TRUE(tlsActive());
      EXPECT_EQ(tlsSocket(), 0);
      closeConnection(socket);
    } else {
      EXPECT_EQ(socket, -1);
      EXPECT_EQ(fake.calls.back(), "tentaconectar");
    }
    EXPECT_TRUE(peerClosed(peer)) << handshake;
    close(peer);
  }
  ASSERT_EQ(dup2(savedInput, 0), 0);
  close(savedInput);
}

// After the TLS socket is closed, another connection goes by plain sends
// and receives, not through the library.
TEST_F(TlsConnectTest, PlainConnectionAfterTheTlsOneBypassesTheLibrary) {
  int tls = connectTls("127.0.0.1", listener.port);
  ASSERT_GE(tls, 0);
  int tlsPeer = listener.accepted();
  closeConnection(tls);
  fake.pending = 1;
  EXPECT_FALSE(tlsPending());
  int plain = connectTcp("127.0.0.1", listener.port);
  ASSERT_GE(plain, 0);
  int peer = listener.accepted();
  EXPECT_TRUE(sendLine(plain, "abc"));
  char buffer[8] = {};
  EXPECT_EQ(recv(peer, buffer, sizeof buffer, 0), 5);
  EXPECT_STREQ(buffer, "abc\r\n");
  send(peer, "x\n", 2, 0);
  EXPECT_EQ(netReceive(plain, buffer, sizeof buffer), 2);
  EXPECT_TRUE(fake.transfers.empty()) << "the library read or wrote";
  closeConnection(plain);
  close(peer);
  close(tlsPeer);
}

}  // namespace
