// libtlsponte and the TLS channel against `openssl s_server` on 127.0.0.1,
// with a CA the test makes and trusts through SSL_CERT_FILE: what is
// trusted, what is refused, the configuration's opt-out, reads that never
// block, data held in the library, the ends of a connection, a server that
// never answers the handshake; the library's exports and the programs'
// need of it; and CONECTA SSL in a script run by rotela.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "../helpers/loopback_listener.h"
#include "../helpers/tls_server.h"
#include "console/console.h"
#include "console/keys.h"
#include "empty_voice.h"
#include "services/sockets.h"
#include "services/tls_channel.h"
#include "temp_folder.h"
#include "tlsponte.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string firstRow() {
  std::string row = readScreenRow(1);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// ---- the servers, made once for each test program ------------------------------------

struct Servers {
  TempFolder folder;
  TestCertificates certificates;
  TlsTestServer good, expired, otherhost, selfsigned, oldProtocol;
  bool made = false;
};
Servers* servers = nullptr;

// The one server that speaks only TLS 1.0 needs OpenSSL's lowest security
// level to do it at all.
const std::vector<std::string> kTls10Only = {"-rev", "-tls1", "-cipher", "DEFAULT@SECLEVEL=0"};

bool startServers(Servers& s) {
  return s.certificates.make(s.folder.root) && s.good.start(s.certificates, "good") &&
         s.expired.start(s.certificates, "expired") && s.otherhost.start(s.certificates, "otherhost") &&
         s.selfsigned.start(s.certificates, "selfsigned") && s.oldProtocol.start(s.certificates, "good", kTls10Only);
}

class TlsLibraryTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    servers = new Servers;
    if (!servers->folder.enter("tls_library")) return;
    servers->made = startServers(*servers);
    mkdir("Ouvino", 0700);
    mkdir("c", 0700);
  }
  static void TearDownTestSuite() {
    servers->folder.leave();
    delete servers;
    servers = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(servers->made) << "the test CA or a server could not be made: see " << servers->folder.root;
    tlsUseLibrary(nullptr);
    setenv("SSL_CERT_FILE", servers->certificates.ca().c_str(), 1);
    setenv("XDG_CONFIG_HOME", servers->folder.root.c_str(), 1);
    setenv("OUVINO_DRIVE_C", (servers->folder.root + "/c").c_str(), 1);
    refuseChecking(false);
    netStart();
    clearScreen();
  }
  void TearDown() override {
    if (tlsActive()) closeConnection(tlsSocket());
    netStop();
    unsetenv("SSL_CERT_FILE");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("OUVINO_DRIVE_C");
    tlsRestart();
  }
  // The configuration's opt-out, read when the library starts again.
  static void refuseChecking(bool refuse) {
    writeFile(servers->folder.root + "/Ouvino/Ouvino.ini", refuse ? "[ROTELA]\r\nSSLSEMVERIFICACAO=S\r\n" : "");
    tlsRestart();
  }
};

// A line sent and its answer, reversed by the server, read back through the
// socket module as a script's LE reads it.
std::string exchange(int socket, const std::string& line) {
  std::string answer;
  if (!sendLine(socket, line)) return "(not sent)";
  std::unique_ptr<LineReader, void (*)(LineReader*)> reader(newLineReader(socket), freeLineReader);
  return readLine(*reader, answer, 10) ? answer : "(no line: " + answer + ")";
}

// ---- what the library is ------------------------------------------------------------

TEST(TlsLibraryBuild, ExportsExactlyTheTenCalls) {
  std::istringstream symbols(commandOutput(std::string("nm -D --defined-only '") + TLSPONTE_LIBRARY + "'"));
  std::set<std::string> names;
  for (std::string address, type, name; symbols >> address >> type >> name;) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"inicializassl", "criacontextossl", "criasocketssl", "conectassl",
                                          "tentaconectar", "lessl", "escrevessl", "obtemerrossl", "temdadossl",
                                          "desligassl"}));
}

TEST(TlsLibraryBuild, ProgramsNeedItAtLoadTime) {
  for (const char* program : {ROTELA_BINARY, FITAGRAV_BINARY}) {
    std::string dynamic = commandOutput(std::string("readelf -d '") + program + "'");
    EXPECT_NE(dynamic.find("Shared library: [libtlsponte.so]"), std::string::npos) << program;
  }
}

// ---- trust -------------------------------------------------------------------------

TEST_F(TlsLibraryTest, TrustedChainExchangesALine) {
  for (const char* host : {"localhost", "127.0.0.1"}) {
    int socket = connectTls(host, servers->good.port);
    ASSERT_GE(socket, 0) << host;
    EXPECT_EQ(tlsSocket(), socket);
    EXPECT_EQ(exchange(socket, "abc"), "cba") << host;
    closeConnection(socket);
    EXPECT_FALSE(tlsActive());
  }
  EXPECT_EQ(firstRow(), "");
}

struct Refusal {
  const char* name;
  TlsTestServer Servers::*server;
  bool optOutLetsThrough;
  const char* why;  // what the failure says
};

const char* const kCertificateRefused =
    "a conex\xE3o segura com localhost falhou: o certificado do servidor n\xE3o foi aceito.";

const Refusal kRefusals[] = {
    {"self-signed", &Servers::selfsigned, true, kCertificateRefused},
    {"certificate for another host", &Servers::otherhost, true, kCertificateRefused},
    {"expired certificate", &Servers::expired, true, kCertificateRefused},
    {"TLS 1.0 only", &Servers::oldProtocol, false,
     "a conex\xE3o segura com localhost falhou: o servidor n\xE3o fala TLS 1.2 ou mais novo."},
};

TEST_F(TlsLibraryTest, RefusesWhatCannotBeTrusted) {
  for (const Refusal& r : kRefusals) {
    int socket = connectTls("localhost", (servers->*r.server).port);
    EXPECT_EQ(socket, -1) << r.name;
    EXPECT_FALSE(tlsActive()) << r.name;
    EXPECT_EQ(connectFailureMessage("localhost"), r.why) << r.name;
    if (socket >= 0) closeConnection(socket);  // the server serves one client at a time
  }
  EXPECT_EQ(firstRow(), "");
}

// Each refused server works for a client that does not check (or that
// speaks TLS 1.0), so the refusals above come from the checks themselves.
TEST_F(TlsLibraryTest, OptOutLetsUncheckedCertificatesThrough) {
  refuseChecking(true);
  for (const Refusal& r : kRefusals) {
    int socket = connectTls("localhost", (servers->*r.server).port);
    if (!r.optOutLetsThrough) {
      EXPECT_EQ(socket, -1) << r.name;
      continue;
    }
    ASSERT_GE(socket, 0) << r.name;
    EXPECT_EQ(exchange(socket, "xyz"), "zyx") << r.name;
    closeConnection(socket);
  }
}

TEST_F(TlsLibraryTest, OldProtocolServerDoesSpeakTls10) {
  // The client's input stays open until the answer has come (it ends the
  // connection when its input does).
  std::string command = "out=$(mktemp); (echo ping; for i in $(seq 200); do grep -q gnip $out && break; sleep 0.1; done) |"
                        " timeout 30 openssl s_client -connect 127.0.0.1:" +
                        std::to_string(servers->oldProtocol.port) +
                        " -tls1 -cipher DEFAULT@SECLEVEL=0 -quiet -no_ign_eof > $out 2>/dev/null; cat $out; rm -f $out";
  EXPECT_NE(commandOutput(command).find("gnip"), std::string::npos);
}

// The opt-out is the program's alone: the library's variable set in the
// environment beforehand does not turn checking off.
TEST_F(TlsLibraryTest, InheritedVariableDoesNotTurnCheckingOff) {
  setenv(TLSPONTE_SEM_VERIFICACAO, "1", 1);
  EXPECT_EQ(connectTls("localhost", servers->selfsigned.port), -1);
  unsetenv(TLSPONTE_SEM_VERIFICACAO);
}

// ---- reading and writing --------------------------------------------------------------

// Nothing has come: the library answers at once "try again", whatever the
// socket's own mode, and leaves that mode as it was.
TEST_F(TlsLibraryTest, ReadsNeverBlock) {
  int socket = connectTls("localhost", servers->good.port);
  ASSERT_GE(socket, 0);
  int mode = fcntl(socket, F_GETFL);
  char buffer[16];
  Clock::time_point start = Clock::now();
  EXPECT_EQ(lessl(buffer, sizeof buffer), 0);
  EXPECT_EQ(obtemerrossl(), 2);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(fcntl(socket, F_GETFL), mode);
  EXPECT_EQ(mode & O_NONBLOCK, 0);
}

// What a short read leaves of a record waits in the library, where select
// cannot see it: tlsPending reports it.
TEST_F(TlsLibraryTest, DataLeftInTheLibraryIsPending) {
  int socket = connectTls("localhost", servers->good.port);
  ASSERT_GE(socket, 0);
  ASSERT_TRUE(sendLine(socket, "abcdef"));
  char c = 0;
  ASSERT_EQ(tlsRead(&c, 1), 1);
  EXPECT_EQ(c, 'f');
  EXPECT_TRUE(tlsPending());
  EXPECT_TRUE(socketReadable(socket));
  char rest[16] = {};
  EXPECT_EQ(tlsRead(rest, sizeof rest), 6);
  EXPECT_STREQ(rest, "edcba\n");
  EXPECT_FALSE(tlsPending());
}

// The server's own close (after its line "CLOSE") and its sudden death both
// end reads silently; writes to the server gone fail without ending the
// program (no SIGPIPE).
TEST_F(TlsLibraryTest, EndsOfTheConnectionAreSilent) {
  for (bool abruptly : {false, true}) {
    TlsTestServer server;
    ASSERT_TRUE(server.start(servers->certificates, "good"));
    int socket = connectTls("localhost", server.port);
    ASSERT_GE(socket, 0);
    ASSERT_EQ(exchange(socket, "abc"), "cba");
    if (abruptly)
      server.stop(true);
    else
      ASSERT_TRUE(sendLine(socket, "CLOSE"));
    char buffer[16];
    EXPECT_EQ(tlsRead(buffer, sizeof buffer), -1) << abruptly;
    if (abruptly) {
      int written = 0;
      for (int i = 0; i < 20 && (written = tlsWrite("late\r\n", 6)) > 0; i++) usleep(20000);
      EXPECT_EQ(written, -1);
    }
    closeConnection(socket);
  }
  EXPECT_EQ(firstRow(), "");
}

// A server that takes the TCP connection and never answers the handshake
// does not hold the program forever.
// The system takes the connection and nobody answers its handshake: the
// library's limit ends it, the script's own wait does too, and so does
// Escape, taken from the keys while the handshake waits (the window is
// served meanwhile); each failure says why.
TEST_F(TlsLibraryTest, HandshakeGivesUpOnASilentServer) {
  int port;
  int listener = listenOnLoopback(port);
  ASSERT_GE(listener, 0);
  const char* const kSilent = "o servidor localhost n\xE3o respondeu \xE0 conex\xE3o.";
  struct Case {
    const char* libraryLimit;
    uint64_t scriptLimit;
    bool escape;
    const char* why;
  } cases[] = {{"300", 30000, false, kSilent},
               {nullptr, 300, false, kSilent},
               {nullptr, 30000, true, "a conex\xE3o segura com localhost falhou: espera interrompida."}};
  for (const Case& c : cases) {
    if (c.libraryLimit) setenv(TLSPONTE_LIMITE_MS, c.libraryLimit, 1);
    setConnectLimitMs(c.scriptLimit);
    clearKeyBuffer();
    if (c.escape) pushKey(27);
    Clock::time_point start = Clock::now();
    EXPECT_EQ(connectTls("localhost", port), -1) << c.why;
    // The program counts whole milliseconds: a wait of 100 of them may be
    // 99.1 ms of this clock.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(c.escape ? 99 : 289)) << c.why;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << c.why;
    EXPECT_EQ(connectFailureMessage("localhost"), c.why);
    EXPECT_FALSE(c.escape && keyPressed()) << "Escape was taken";
    unsetenv(TLSPONTE_LIMITE_MS);
  }
  setConnectLimitMs(30000);
  close(listener);
}

// ---- CONECTA SSL in a script --------------------------------------------------------

// rotela runs `script` in a folder of its own with the test CA trusted; its
// screen, written by the headless console at the end, and exit status.
struct ScriptRun {
  std::string screen;
  int status;
};

ScriptRun runScript(const std::string& script, const std::string& ini = "") {
  std::string dir = servers->folder.root + "/run";
  std::system(("rm -rf '" + dir + "'").c_str());
  mkdir(dir.c_str(), 0700);
  mkdir((dir + "/config").c_str(), 0700);
  mkdir((dir + "/config/Ouvino").c_str(), 0700);
  writeEmptyVoice(dir + "/c");
  writeFile(dir + "/script.cmd", script);
  writeFile(dir + "/config/Ouvino/Ouvino.ini", ini);
  std::string command = "cd '" + dir + "' && OUVINO_CONSOLE=headless OUVINO_AUDIO=none OUVINO_DRIVE_C='" + dir +
                        "/c' XDG_CONFIG_HOME='" + dir + "/config' SSL_CERT_FILE='" + servers->certificates.ca() +
                        "' '" + ROTELA_BINARY + "' script.cmd < /dev/null > screen 2>&1";
  int status = std::system(command.c_str());
  return {readFile(dir + "/screen"), WEXITSTATUS(status)};
}

std::string connectScript(int port) {
  return "internet inicia\r\nconecta ssl #1 \"localhost\" " + std::to_string(port) +
         "\r\nescreve #1 \"abc\"\r\nle #1 $r\r\nescreve \"resposta \" $r\r\nfecha #1\r\ntermina mudo\r\n";
}

TEST_F(TlsLibraryTest, ScriptConnectsToTheTrustedServer) {
  ScriptRun run = runScript(connectScript(servers->good.port));
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("resposta cba"), std::string::npos) << run.screen;
}

TEST_F(TlsLibraryTest, ScriptIsRefusedAnUntrustedServer) {
  for (const Refusal& r : kRefusals) {
    ScriptRun run = runScript(connectScript((servers->*r.server).port));
    EXPECT_EQ(run.status, 1) << r.name << "\n" << run.screen;
    EXPECT_NE(run.screen.find("Erro de conexao"), std::string::npos) << r.name << "\n" << run.screen;
    EXPECT_EQ(run.screen.find("resposta"), std::string::npos) << r.name << "\n" << run.screen;
  }
}

TEST_F(TlsLibraryTest, ScriptOptOutReachesTheSelfSignedServer) {
  ScriptRun run = runScript(connectScript(servers->selfsigned.port), "[ROTELA]\r\nSSLSEMVERIFICACAO=S\r\n");
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_NE(run.screen.find("resposta cba"), std::string::npos) << run.screen;
}

}  // namespace
