// The downloader and its commands.  The pure pieces (addresses, status and
// header lines, the report's texts, percent-encoding) through tables; the
// downloads through TRAZDAREDE in the interpreter against a scripted HTTP
// server of the test on 127.0.0.1, which records each request's bytes and
// answers each connection with the reply the case gives it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "base/clock.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "services/http_download.h"
#include "services/sockets.h"
#include "services/tls_channel.h"
#include "speech/speech.h"
#include "../helpers/loopback_listener.h"
#include "../helpers/tls_server.h"
#include "temp_folder.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- Pure pieces ------------------------------------------------------------

TEST(HttpAddress, HostPortAndPath) {
  struct Case {
    const char* address;
    bool secure;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"http://host/a/b.mp3", false, "host", 80, "/a/b.mp3"},
      {"https://host:8443/x?y=1", true, "host", 8443, "/x?y=1"},
      {"http://host", false, "host", 80, "/"},
      {"HTTPS://host", true, "host", 443, "/"},
      {"http://host:8080", false, "host", 8080, "/"},
      {"http://host:/f", false, "host", 80, "/f"},
      {"http://host?q=1", false, "host", 80, "/?q=1"},
      {"http://host/hora=12:30", false, "host", 80, "/hora=12:30"},     // a colon in the path is no port
      {"http://host:81/a:81", false, "host", 81, "/a:81"},               // nor is the port taken out of it
      {"http://host/r?u=http://outro/y", false, "host", 80, "/r?u=http://outro/y"},
      {"host/f", false, "host", 80, "/f"},                                 // no scheme: the whole text
      {"httpsite.com/f", false, "httpsite.com", 80, "/f"},
      {"http://[::1]:8080/f", false, "::1", 8080, "/f"},
      {"https://[fe80::1]/x", true, "fe80::1", 443, "/x"},
      {"http://[::1]?q", false, "::1", 80, "/?q"},
  };
  for (const Case& c : cases) {
    HttpAddress a;
    ASSERT_TRUE(parseAddress(c.address, a)) << c.address;
    EXPECT_EQ(a.secure, c.secure) << c.address;
    EXPECT_EQ(a.host, c.host) << c.address;
    EXPECT_EQ(a.port, c.port) << c.address;
    EXPECT_EQ(a.path, c.path) << c.address;
  }
}

TEST(HttpAddress, PortsThatAreNoNumberAndOverlongAddressesAreRefused) {
  std::string longest = "http://h/" + std::string(997, 'a');  // 999 after the scheme
  HttpAddress a;
  EXPECT_TRUE(parseAddress(longest, a));
  for (std::string address : {std::string("http://h:abc/f"), std::string("http://h:0/"), std::string("http://h:65536/"),
                              std::string("http://h:-1/"), std::string("http://h:$50/"), std::string("http://h: 80/"),
                              std::string("http://[::1/f"), std::string("http://[::1]x/f"), std::string("http://[::1]:99999/f"),
                              longest + "a"})
    EXPECT_FALSE(parseAddress(address, a)) << address;
}

TEST(HttpAddress, LocationsResolvedAgainstTheCurrentAddress) {
  HttpAddress current;
  ASSERT_TRUE(parseAddress("http://h:8080/a/b?c=1", current));
  const std::pair<const char*, const char*> cases[] = {
      {"http://outro:1/z", "http://outro:1/z"},
      {"HTTPS://outro/z", "HTTPS://outro/z"},
      {"//outro/z", "http://outro/z"},
      {"/z", "http://h:8080/z"},
      {"z?d=2", "http://h:8080/a/z?d=2"},
      {"?d=2", "http://h:8080/a/b?d=2"},
      {"  /z ", "http://h:8080/z"},
      {"", "http://h:8080/a/b"},
      {"/x?u=http://y/", "http://h:8080/x?u=http://y/"},
  };
  for (const auto& [location, expected] : cases) EXPECT_EQ(resolveLocation(current, location), expected) << location;
  ASSERT_TRUE(parseAddress("https://s/", current));
  EXPECT_EQ(resolveLocation(current, "//t/u"), "https://t/u");
  EXPECT_EQ(resolveLocation(current, "v"), "https://s:443/v");
  ASSERT_TRUE(parseAddress("http://[::1]:81/a", current));
  EXPECT_EQ(resolveLocation(current, "/b"), "http://[::1]:81/b");
}

TEST(HttpStatus, ThreeDigitsAfterTheFirstBlank) {
  const std::pair<const char*, int> cases[] = {
      {"HTTP/1.0 200 OK", 200}, {"HTTP/1.1 206 Partial Content", 206}, {"ICY 200 OK", 200},
      {"HTTP/1.1 404", 404},    {"HTTP/1.0 2000", 200},                 {"HTTP/1.0", -1},
      {"HTTP/1.0 20", -1},      {"HTTP/1.0 2x0 OK", -1},                {"HTTP/1.0  200", -1},
      {"", -1},                 {" ", -1},
  };
  for (const auto& [line, code] : cases) EXPECT_EQ(statusOf(line), code) << line;
}

TEST(HttpHeaders, LocationAndContentLength) {
  struct Case {
    std::vector<std::string> lines;
    bool redirected;
    const char* location;
    int64_t length;
    bool lengthValid;
  } cases[] = {
      {{"Content-Length: 10000"}, false, "", 10000, true},
      {{"content-length:5"}, false, "", 5, true},
      {{"Content-Length: 999999999999999999"}, false, "", 999999999999999999, true},
      {{"Content-Length: abc"}, false, "", 0, false},
      {{"Content-Length: -5"}, false, "", 0, false},
      {{"Content-Length: 12 34"}, false, "", 0, false},
      {{"Content-Length:"}, false, "", 0, false},
      {{"Content-Length: 99999999999999999999"}, false, "", 0, false},
      {{"Content-Length: 5", "Content-Length: x", "Content-Length: 7"}, false, "", 7, false},
      {{"Content-Length: 5", "Content-Length: 6"}, false, "", 0, false},
      {{"Content-Length: 5", "Content-Length: 5"}, false, "", 5, true},
      {{"Location: http://x/"}, true, "http://x/", 0, true},
      {{"LOCATION:/y"}, true, "/y", 0, true},
      {{"Location: /a", "Location: /b"}, true, "/a", 0, true},
      {{"Locations: /a", "X-Location: /b", "Content-Location: /c", "Location /d"}, false, "", 0, true},
      {{"Content-Type: audio/mpeg", "Server: teste"}, false, "", 0, true},
  };
  for (const Case& c : cases) {
    ResponseHead head;
    for (const std::string& line : c.lines) readHeaderLine(line, head);
    EXPECT_EQ(head.redirected, c.redirected) << c.lines[0];
    EXPECT_EQ(head.location, c.location) << c.lines[0];
    if (c.lengthValid) {
      EXPECT_EQ(head.length, c.length) << c.lines[0];
    }
    EXPECT_EQ(head.lengthValid, c.lengthValid) << c.lines[0];
  }
}

TEST(HttpEncoding, UnreservedKeptEverythingElseAsHex) {
  const std::pair<const char*, const char*> cases[] = {
      {"a b/ç", "a%20b%2F%E7"},
      {"olá mundo", "ol%E1%20mundo"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"%+&=?#", "%25%2B%26%3D%3F%23"},
      {"", ""},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(urlEncode(ansi(text)), encoded) << text;
  EXPECT_EQ(urlEncode(std::string("\0\x7f\xff", 3)), "%00%7F%FF");
}

TEST(HttpProgress, NumbersInTheGeneralFormat) {
  struct Case {
    double value;
    int exponentDigits;
    char separator;
    const char* text;
  } cases[] = {
      {4, 2, ',', "4"},           {9.765625, 2, ',', "9,77"},  {9.765625, 2, '.', "9.77"},
      {1023, 2, ',', "1,02E+03"}, {1000, 2, '.', "1E+03"},     {81.92, 0, ',', "81,9"},
      {100, 0, '.', "100"},       {1234.5, 0, '.', "1.23E+3"}, {0.5, 2, '.', "0.5"},
      {0, 2, '.', "0"},           {0.00001, 2, '.', "1E-05"},  {999.6, 2, '.', "1E+03"},
  };
  for (const Case& c : cases) EXPECT_EQ(generalNumber(c.value, 3, c.exponentDigits, c.separator), c.text) << c.value;
}

TEST(HttpProgress, TheReportsTextsInTheirUnits) {
  using Texts = std::vector<std::string>;
  struct Case {
    int64_t size, total;
    Texts texts;
  } cases[] = {
      {4096, 10000, {"Recebidos: ", "41% de 9KB.", "4 KBytes gravados.", "Arquivo: f.bin", ""}},
      {10000, 10000, {"Recebidos: ", "100% de 9KB.", "9,77 KBytes gravados.", "Arquivo: f.bin", ""}},
      {500, 1000, {"Recebidos: ", "50% de 1000Bytes.", "500 Bytes gravados.", "Arquivo: f.bin", ""}},
      {1000, 1023, {"Recebidos: ", "97,8% de 1023Bytes.", "1E+03 Bytes gravados.", "Arquivo: f.bin", ""}},
      {3 << 20, 3 << 21, {"Recebidos: ", "50% de 6MB.", "3 MegaBytes gravados.", "Arquivo: f.bin", ""}},
      {int64_t(5) << 30, int64_t(6) << 30,
       {"Recebidos: ", "83,3% de 6GB.", "5 GigaBytes gravados.", "Arquivo: f.bin", ""}},
      {123456, 1000000, {"Recebidos: ", "12,3% de 976KB.", "121 KBytes gravados.", "Arquivo: f.bin", ""}},
      {10240, 1, {"Recebidos: ", "1,02% de 1Bytes.", "10 KBytes gravados.", "Arquivo: f.bin", ""}},  // the E part dropped
      {0, 0, {"0 bytes escritos em disco.", "0 Bytes gravados.", "Arquivo: f.bin", ""}},
      {5000, 0, {"5000 bytes escritos em disco.", "4,88 KBytes gravados.", "Arquivo: f.bin", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(progressTexts(c.size, c.total, "f.bin", ','), c.texts) << c.size;
}

// ---- The scripted server ----------------------------------------------------

// What one connection gets: the bytes sent once the request has come (in
// pieces of `piece` bytes with a pause of `pauseMs` after each, when piece
// is not 0); then the server closes, or (keepOpen) waits up to 2 s for the
// client to close.
struct Reply {
  std::string bytes;
  bool keepOpen = false;
  size_t piece = 0;
  int pauseMs = 0;
};

// Accepts connections on an ephemeral port of 127.0.0.1; the n-th gets
// replies[n] (the last one again when there are fewer).  stop() ends it;
// what it recorded is read after that.
struct HttpServer {
  int listener = -1, port = 0;
  std::vector<Reply> replies;
  std::vector<std::string> requests;   // the bytes each connection sent
  std::vector<bool> closedByClient;    // for keepOpen replies, in order
  std::atomic<int> requestsTaken{0};   // requests read whole, for tests that wait on them
  std::thread thread;
  std::atomic<bool> stopped{false};

  explicit HttpServer(std::vector<Reply> answers, bool ipv6 = false) : replies(std::move(answers)) {
    listener = ipv6 ? listenOnLoopback6(port) : listenOnLoopback(port);
    thread = std::thread([this] { serve(); });
  }
  ~HttpServer() {
    stop();
    close(listener);
  }
  void stop() {
    if (stopped.exchange(true)) return;
    shutdown(listener, SHUT_RDWR);
    thread.join();
  }
  void serve() {
    for (size_t n = 0;; ++n) {
      int c = accept(listener, nullptr, nullptr);
      if (c < 0) return;
      timeval slice{2, 0};
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
      requests.push_back(readRequest(c));
      ++requestsTaken;
      const Reply& reply = replies[std::min(n, replies.size() - 1)];
      sendReply(c, reply);
      if (reply.keepOpen) closedByClient.push_back(waitForClose(c));
      close(c);
    }
  }
  static void sendReply(int c, const Reply& reply) {
    size_t piece = reply.piece ? reply.piece : reply.bytes.size();
    for (size_t at = 0; at < reply.bytes.size(); at += piece) {
      size_t size = std::min(piece, reply.bytes.size() - at);
      if (send(c, reply.bytes.data() + at, size, MSG_NOSIGNAL) != long(size)) return;
      if (reply.pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(reply.pauseMs));
    }
  }
  static std::string readRequest(int c) {
    std::string request;
    char buffer[512];
    while (request.find("\r\n\r\n") == std::string::npos) {
      long n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, size_t(n));
    }
    return request;
  }
  static bool waitForClose(int c) {
    char buffer[512];
    long n;
    while ((n = recv(c, buffer, sizeof buffer, 0)) > 0) {
    }
    return n == 0;
  }
};

// A body whose every byte depends on its place.
std::string bodyOf(size_t size, int seed = 0) {
  std::string body(size, '\0');
  for (size_t i = 0; i < size; ++i) body[i] = char((i * 7 + size_t(seed) * 13 + 3) % 251);
  return body;
}

Reply answer(const std::string& status, const std::string& headers, const std::string& body, bool keepOpen = false) {
  return {"HTTP/1.0 " + status + "\r\n" + headers + "\r\n" + body, keepOpen};
}

Reply ok(const std::string& body) {
  return answer("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
}

int openDescriptors() {
  int count = 0;
  DIR* folder = opendir("/proc/self/fd");
  while (folder && readdir(folder)) ++count;
  if (folder) closedir(folder);
  return count;
}

// ---- Downloads through TRAZDAREDE ------------------------------------------------

constexpr unsigned kNever = 3600000;

class HttpDownloadTest : public ::testing::Test {
 protected:
  TempFolder folder;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("http_download_test"));
    setenv("OUVINO_CONSOLE", "headless", 1);
    setenv("OUVINO_AUDIO", "none", 1);
    resetInterpreter();
    clearKeyBuffer();
    clearScreen();
    setReadPauseMs(2);
    setDownloadWaits(30000, kNever);  // keys typed ahead are answered block by block
    speechLogOpen(folder.root + "/speech.log");
  }
  void TearDown() override {
    speechLogOpen("");
    unsetenv("SSL_CERT_FILE");
    resetInterpreter();
    clearKeyBuffer();
    setReadPauseMs(100);
    setDownloadWaits(30000, 100);
    while (netStarted()) netStop();
    ASSERT_TRUE(folder.leave());
  }
  // Runs the lines (UTF-8); true when the run ended without an error.
  static bool run(const std::vector<std::string>& lines) {
    resetInterpreter();
    int n = 0;
    for (const std::string& line : lines) storeLine(ansi(line.c_str()), ++n);
    return !runScript().error;
  }
  static std::string var(const char* name) {
    std::string_view text = name;
    int slot = 0;
    EXPECT_TRUE(readVariable(text, slot)) << name;
    return variable(slot);
  }
  // TRAZDAREDE of a path of the server into f.bin; the $r it left.
  static std::string fetch(int port, const std::string& path = "/f", const char* tick = "0",
                           const std::string& cookie = "") {
    return fetchFrom("http://127.0.0.1:" + std::to_string(port) + path, tick, cookie);
  }
  static std::string fetchFrom(const std::string& address, const char* tick = "0", const std::string& cookie = "") {
    std::string line = "trazdarede \"" + address + "\" \"f.bin\" " + tick + " \"agente/1.0\" \"" + cookie + "\" $r";
    EXPECT_TRUE(run({line})) << line;
    return var("$r");
  }
  static std::string screen() {
    std::string text;
    for (int row = 1; row <= kGridRows; ++row) text += std::string(trimView(readScreenRow(row))) + "\n";
    return text;
  }
  std::string spoken() const { return readFile(folder.root + "/speech.log"); }
  static int clicksIn(const std::string& log) {
    int count = 0;
    for (size_t at = 0; (at = log.find("click\n", at)) != std::string::npos; at += 6) ++count;
    return count;
  }
};

constexpr const char* kNewFileRequest =
    "GET /f HTTP/1.0\r\nUser-Agent: agente/1.0\r\nAccept: */*\r\nHost: 127.0.0.1\r\nConnection: close\r\n";

TEST_F(HttpDownloadTest, RequestLinesInTheirOrder) {
  struct Case {
    bool existing;  // a 5000-byte file before
    std::string cookie;
    std::string request;
  } cases[] = {
      {false, "", std::string(kNewFileRequest) + "\r\n"},
      {true, "", std::string(kNewFileRequest) + "Range: bytes=5000-\r\n\r\n"},
      {false, "sessao=42; a=b", std::string(kNewFileRequest) + "Cookie: sessao=42; a=b\r\n\r\n"},
      {true, "c=1", std::string(kNewFileRequest) + "Range: bytes=5000-\r\nCookie: c=1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    unlink("f.bin");
    if (c.existing) writeFile("f.bin", bodyOf(5000));
    HttpServer server({ok("novo")});
    EXPECT_EQ(fetch(server.port, "/f", "0", c.cookie), "0");
    server.stop();
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0], c.request);
    EXPECT_EQ(readFile("f.bin"), "novo");  // 200 starts the file again
  }
}

TEST_F(HttpDownloadTest, PartialContentContinuesTheFile) {
  std::string whole = bodyOf(9000);
  writeFile("f.bin", whole.substr(0, 5000));
  HttpServer server({answer("206 Partial Content", "Content-Length: 4000\r\n", whole.substr(5000))});
  EXPECT_EQ(fetch(server.port), "0");
  EXPECT_EQ(readFile("f.bin"), whole);
  EXPECT_NE(screen().find("Retomando download"), std::string::npos) << screen();
  EXPECT_NE(spoken().find("speak Retomando download\n"), std::string::npos);
}

// The blocks seen through the tick, one click a block, and through the Enter
// report, whose size after the k-th block is heard with k-1 other keys
// ahead of the Enter (a special key, two codes, counts as one).
TEST_F(HttpDownloadTest, TheBodyMovesInBlocksOf4096) {
  const std::string body = bodyOf(10000);
  {
    HttpServer server({ok(body)});
    EXPECT_EQ(fetch(server.port, "/f", "1"), "0");
    EXPECT_EQ(readFile("f.bin"), body);
    EXPECT_EQ(clicksIn(spoken()), 3);
  }
  const std::pair<std::vector<int>, const char*> reports[] = {  // a negative key: a special key's code
      {{13}, "4 KBytes gravados."},
      {{'x', 13}, "8 KBytes gravados."},
      {{'x', 'y', 13}, "9.77 KBytes gravados."},
      {{-59, 13}, "8 KBytes gravados."}};
  setenv("LC_ALL", "C", 1);
  for (const auto& [keys, written] : reports) {
    speechLogOpen(folder.root + "/report.log");
    for (int key : keys) key < 0 ? pushSpecialKey(uint8_t(-key)) : pushKey(uint8_t(key));
    HttpServer server({ok(body)});
    EXPECT_EQ(fetch(server.port), "0");
    std::string log = readFile(folder.root + "/report.log");
    EXPECT_NE(log.find(std::string("speak ") + written + "\nspeak Arquivo: f.bin\n"), std::string::npos) << log;
    EXPECT_EQ(keyCount(), 0);
    unlink((folder.root + "/report.log").c_str());
  }
  unsetenv("LC_ALL");
}

// Bodies larger than any buffer of the download, arriving at once, in odd
// small pieces or slowly, continuing a file or cut short: the file holds
// every byte that came, in order.
TEST_F(HttpDownloadTest, LargeBodiesArriveWholeInAnyPieces) {
  struct Case {
    size_t existing, sent, length;  // length: 0 for none announced
    size_t piece;
    int pauseMs;
    const char* result;
  } cases[] = {
      {0, 300001, 300001, 0, 0, "0"},
      {0, 300001, 0, 777, 0, "0"},
      {0, 70000, 70000, 1000, 1, "0"},
      {100000, 200000, 200000, 4099, 0, "0"},   // resumed with 206
      {0, 200003, 300000, 65536, 1, "1"},       // the connection ends early
  };
  for (const Case& c : cases) {
    const std::string body = bodyOf(c.existing + c.sent, 3);
    unlink("f.bin");
    if (c.existing) writeFile("f.bin", body.substr(0, c.existing));
    std::string headers = c.length ? "Content-Length: " + std::to_string(c.length) + "\r\n" : "";
    Reply reply = answer(c.existing ? "206 Partial Content" : "200 OK", headers, body.substr(c.existing));
    reply.piece = c.piece;
    reply.pauseMs = c.pauseMs;
    HttpServer server({reply});
    EXPECT_EQ(fetch(server.port), c.result) << c.sent;
    std::string file = readFile("f.bin");
    EXPECT_EQ(file.size(), body.size()) << c.sent;
    EXPECT_TRUE(file == body) << c.sent;
  }
}

// A clock that moves 1 ms more every time it is read: the download's time
// slices pass after at most a fixed number of blocks, however fast the machine.
int64_t steppingMonotonicNs() {
  static int64_t steps = 0;
  return systemClockSource.monotonicNs() + ++steps * 1000000;
}
int64_t systemWallNs() { return systemClockSource.wallNs(); }
const ClockSource steppingClock = {systemWallNs, steppingMonotonicNs};

// A key typed while the body streams: a console pump that "types" Escape
// and S once the file has reached a size, noting the size then.
struct TypistAtSize {
  static inline int64_t threshold = -1;  // -1: idle
  static inline int64_t typedAt = -1;
  static void pump() {
    struct stat info;
    if (threshold < 0 || stat("f.bin", &info) != 0 || info.st_size < threshold) return;
    typedAt = info.st_size;
    threshold = -1;
    pushKey(27);
    pushKey('S');
  }
};

// The console is pumped while the body comes, whether it streams without a
// pause or trickles in: a key that arrives is answered at the end of the
// block it came in, the partial file then holds every whole block taken,
// and each of them clicked when the tick is on.
TEST_F(HttpDownloadTest, KeysArrivingWhileTheBodyComesAreAnswered) {
  consoleAddPump(TypistAtSize::pump);
  clockSetSource(&steppingClock);
  const std::string body = bodyOf(1 << 20, 4);
  struct Case {
    size_t piece;
    int pauseMs;
    int64_t typeAt;
    const char* tick;
  } cases[] = {{0, 0, 262144, "0"}, {500, 1, 8192, "1"}};
  for (const Case& c : cases) {
    unlink("f.bin");
    clearScreen();
    speechLogOpen(folder.root + "/clicks.log");
    TypistAtSize::typedAt = -1;
    TypistAtSize::threshold = c.typeAt;
    Reply reply = ok(body);
    reply.piece = c.piece;
    reply.pauseMs = c.pauseMs;
    HttpServer server({reply});
    EXPECT_EQ(fetch(server.port, "/f", c.tick), "1") << c.piece;
    server.stop();
    std::string file = readFile("f.bin");
    ASSERT_GE(TypistAtSize::typedAt, c.typeAt) << c.piece;
    EXPECT_GE(int64_t(file.size()), TypistAtSize::typedAt) << c.piece;
    EXPECT_LE(int64_t(file.size()), TypistAtSize::typedAt + 4096) << c.piece;
    EXPECT_EQ(file.size() % 4096, 0u) << c.piece;
    EXPECT_TRUE(file == body.substr(0, file.size())) << c.piece;
    int clicks = c.tick[0] == '1' ? int(file.size() / 4096) : 0;
    EXPECT_EQ(clicksIn(readFile(folder.root + "/clicks.log")), clicks) << c.piece;
    EXPECT_NE(screen().find("O download foi interrompido."), std::string::npos) << screen();
    unlink((folder.root + "/clicks.log").c_str());
  }
  TypistAtSize::threshold = -1;
  clockSetSource(nullptr);
}

TEST_F(HttpDownloadTest, WithoutALengthTheBodyRunsUntilTheServerCloses) {
  const std::string body = bodyOf(9999);
  HttpServer server({answer("200 OK", "Content-Type: audio/mpeg\r\n", body)});
  EXPECT_EQ(fetch(server.port), "0");
  EXPECT_EQ(readFile("f.bin"), body);
}

// Once the announced bytes are in, the download ends without waiting for
// the server to close, and closes its side.
TEST_F(HttpDownloadTest, TheAnnouncedLengthEndsTheDownload) {
  const std::string body = bodyOf(5000);
  HttpServer server({answer("200 OK", "Content-Length: 5000\r\n", body + "resto", true)});
  Clock::time_point start = Clock::now();
  EXPECT_EQ(fetch(server.port), "0");
  // A download that waited for the close would wait for its 30 s of silence.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
  server.stop();
  EXPECT_EQ(readFile("f.bin"), body);
  EXPECT_EQ(server.closedByClient, std::vector<bool>{true});
}

TEST_F(HttpDownloadTest, ALostConnectionKeepsThePartAndTheNextCallResumes) {
  const std::string body = bodyOf(10000);
  HttpServer server({answer("200 OK", "Content-Length: 10000\r\n", body.substr(0, 6000)),
                     answer("206 Partial Content", "Content-Length: 4000\r\n", body.substr(6000))});
  EXPECT_EQ(fetch(server.port), "1");
  EXPECT_EQ(readFile("f.bin"), body.substr(0, 6000));
  EXPECT_EQ(fetch(server.port), "0");
  server.stop();
  EXPECT_EQ(readFile("f.bin"), body);
  ASSERT_EQ(server.requests.size(), 2u);
  EXPECT_NE(server.requests[1].find("\r\nRange: bytes=6000-\r\n"), std::string::npos);
}

// One byte short of the length is a failure, also when it is the only byte of its block.
TEST_F(HttpDownloadTest, OneMissingByteIsAFailure) {
  for (size_t length : {size_t(1), size_t(4097), size_t(300)}) {
    unlink("f.bin");
    std::string body = bodyOf(length);
    HttpServer server({answer("200 OK", "Content-Length: " + std::to_string(length) + "\r\n", body.substr(0, length - 1))});
    EXPECT_EQ(fetch(server.port), "1") << length;
    EXPECT_EQ(readFile("f.bin"), body.substr(0, length - 1)) << length;
  }
}

TEST_F(HttpDownloadTest, RedirectionToAnotherPortAndRelativeLocations) {
  const std::string body = bodyOf(3000);
  HttpServer target({ok(body)});
  std::string elsewhere = "http://127.0.0.1:" + std::to_string(target.port) + "/destino/g?x=1";
  HttpServer first({answer("302 Found", "Location: " + elsewhere + "\r\n", "")});
  EXPECT_EQ(fetch(first.port), "0");
  target.stop();
  EXPECT_EQ(readFile("f.bin"), body);
  ASSERT_EQ(target.requests.size(), 1u);
  EXPECT_EQ(target.requests[0].substr(0, target.requests[0].find("\r\nAccept")),
            "GET /destino/g?x=1 HTTP/1.0\r\nUser-Agent: agente/1.0");
  EXPECT_NE(target.requests[0].find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);

  HttpServer same({answer("301 Moved", "location: novo.bin\r\n", ""), answer("302 Found", "Location: /c\r\n", ""),
                   ok(body)});
  EXPECT_EQ(fetch(same.port, "/a/b"), "0");
  same.stop();
  ASSERT_EQ(same.requests.size(), 3u);
  EXPECT_EQ(same.requests[1].substr(0, 21), "GET /a/novo.bin HTTP/");
  EXPECT_EQ(same.requests[2].substr(0, 13), "GET /c HTTP/1");
}

TEST_F(HttpDownloadTest, RedirectionsStopAfterTwenty) {
  HttpServer server({answer("302 Found", "Location: /volta\r\n", "")});
  EXPECT_EQ(fetch(server.port), "1");
  server.stop();
  EXPECT_EQ(server.requests.size(), 21u);  // the first request and twenty redirections
  EXPECT_FALSE(pathExists("f.bin"));
  EXPECT_FALSE(netStarted()) << "each connection's start of the layer is undone";
}

// Answers that are no body for the file leave it as it was, close the
// connection and leave no descriptor open.
TEST_F(HttpDownloadTest, AnswersThatAreNoBodyLeaveTheFileAlone) {
  const std::string partial = bodyOf(5000, 1);
  struct Case {
    Reply reply;
    const char* message;  // on the screen
  } cases[] = {
      {answer("404 Not Found", "", "<html>nada</html>", true), "Erro http404: Página não encontrada."},
      {answer("400 Bad Request", "", "<html>mal</html>", true), "Erro http400:Requisição http não foi bem formulada."},
      {answer("416 Range Not Satisfiable", "", "<html>fora</html>", true), "Erro! http416: o servidor não enviou"},
      {answer("500 Internal Server Error", "Content-Length: 9\r\n", "<html>x</", true), "Erro! http500:"},
      {answer("200 OK", "Content-Length: muitos\r\n", "conteudo", true), "Erro! o tamanho anunciado"},
      {answer("206 Partial Content", "Content-Length: 2x\r\n", "conteudo", true), "Erro! o tamanho anunciado"},
      {answer("200 OK", "Content-Length: 8\r\nContent-Length: 9\r\n", "conteudo", true), "Erro! o tamanho anunciado"},
      {{"lixo sem status\r\n\r\ncorpo", true}, "Erro! a resposta do servidor não é HTTP."},
  };
  fetch(HttpServer({ok("")}).port);  // what a first run opens for good
  for (const Case& c : cases) {
    writeFile("f.bin", partial);
    clearScreen();
    HttpServer server({c.reply});
    int before = openDescriptors();
    EXPECT_EQ(fetch(server.port), "1") << c.reply.bytes;
    server.stop();  // the server's side of the connection closed too
    EXPECT_EQ(openDescriptors(), before) << c.reply.bytes;
    EXPECT_EQ(readFile("f.bin"), partial) << c.reply.bytes;
    EXPECT_EQ(server.closedByClient, std::vector<bool>{true}) << c.reply.bytes;
    EXPECT_NE(screen().find(ansi(c.message)), std::string::npos) << screen();
  }
}

TEST_F(HttpDownloadTest, NoFileIsMadeForAnAnswerThatIsNoBody) {
  const Reply replies[] = {answer("404 Not Found", "", "x"), answer("503 Busy", "", "x"),
                           answer("206 Partial Content", "Content-Length: 1\r\n", "x")};  // no range was asked
  for (const Reply& reply : replies) {
    HttpServer server({reply});
    EXPECT_EQ(fetch(server.port), "1") << reply.bytes;
    EXPECT_FALSE(pathExists("f.bin")) << reply.bytes;
  }
}

TEST_F(HttpDownloadTest, AddressesThatCannotBeFetched) {
  int refused = HttpServer({}).port;  // closed again: nothing listens there
  HttpServer server({ok("x")});
  const std::string port = std::to_string(server.port);
  const std::string addresses[] = {"http://127.0.0.1:" + port + "x/f", "http://127.0.0.1:abc/f",
                                   "http://127.0.0.1:99999/f", "http://127.0.0.1:" + std::to_string(refused) + "/f"};
  const char* reasons[] = {"Erro! endereço inválido", "Erro! endereço inválido", "Erro! endereço inválido",
                           "Erro! não foi possível conectar a 127.0.0.1: conexão recusada."};
  for (size_t i = 0; i < 4; ++i) {
    clearScreen();
    ASSERT_TRUE(run({"trazdarede \"" + addresses[i] + "\" \"f.bin\" 0 \"\" \"\" $r"})) << addresses[i];
    EXPECT_EQ(var("$r"), "1") << addresses[i];
    EXPECT_NE(screen().find(ansi(reasons[i])), std::string::npos) << screen();
  }
  ASSERT_TRUE(run({"trazdarede \"\" \"f.bin\" 0 \"\" \"\" $r", "trazdarede \"http://127.0.0.1:" + port +
                                                                   "/f\" \"\" 0 \"\" \"\" $s"}));
  EXPECT_EQ(var("$r"), "1");
  EXPECT_EQ(var("$s"), "1");
  server.stop();
  EXPECT_TRUE(server.requests.empty());
  EXPECT_FALSE(pathExists("f.bin"));
}

// A line end inside the agent or the cookie would add a header of its own.
// A server that falls silent, before its answer, inside a header line or
// inside the body, ends the download once the silence has lasted; what
// came of the body is in the file.
TEST_F(HttpDownloadTest, ASilentServerEndsTheDownload) {
  setDownloadWaits(300, kNever);
  const std::string body = bodyOf(150);
  const std::pair<Reply, const char*> cases[] = {
      {{"", true}, nullptr},
      {{"HTTP/1.0 200 OK\r\nContent-Le", true}, nullptr},
      {answer("200 OK", "Content-Length: 1000\r\n", body, true), "150"},
      {answer("200 OK", "", body, true), "150"},  // no length: silence is no end either
  };
  for (const auto& [reply, size] : cases) {
    unlink("f.bin");
    clearScreen();
    HttpServer server({reply});
    EXPECT_EQ(fetch(server.port), "1") << reply.bytes;
    server.stop();
    EXPECT_EQ(server.closedByClient, std::vector<bool>{true}) << reply.bytes;
    EXPECT_NE(screen().find("Erro! o servidor parou de enviar dados."), std::string::npos) << screen();
    EXPECT_EQ(pathExists("f.bin"), size != nullptr) << reply.bytes;
    if (size) {
      EXPECT_EQ(readFile("f.bin"), body);
    }
  }
}

// A connection cut before the head's empty line is no answer: no file.
TEST_F(HttpDownloadTest, AHeadCutShortIsAFailure) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "Erro! o servidor fechou a conexão sem responder."},
      {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n", "Erro! a conexão caiu antes do fim do cabeçalho da resposta."},
      {"HTTP/1.0 200 OK\r\nContent-Type: text/plain", "Erro! a conexão caiu antes do fim do cabeçalho da resposta."},
  };
  for (const auto& [bytes, message] : cases) {
    clearScreen();
    HttpServer server({{bytes}});
    EXPECT_EQ(fetch(server.port), "1") << bytes;
    EXPECT_FALSE(pathExists("f.bin")) << bytes;
    EXPECT_NE(screen().find(ansi(message)), std::string::npos) << screen();
  }
  HttpServer same({answer("200 OK", "Content-Length: 4\r\ncontent-length: 4\r\n", "four")});
  EXPECT_EQ(fetch(same.port), "0") << "the same length twice is no contradiction";
  EXPECT_EQ(readFile("f.bin"), "four");
}

// A console pump that types keys once a condition holds, step by step,
// then idles.
struct TypistWhen {
  struct Step {
    std::function<bool()> condition;
    std::vector<uint8_t> keys;
  };
  static inline std::vector<Step> steps;
  static void pump() {
    if (steps.empty() || !steps.front().condition()) return;
    for (uint8_t key : steps.front().keys) pushKey(key);
    steps.erase(steps.begin());
  }
};

// While the download waits for the server the keys are answered, before
// the head and inside a block; what came of the body is in the file by then.
TEST_F(HttpDownloadTest, KeysAreAnsweredWhileTheServerIsSilent) {
  setDownloadWaits(kNever, 0);
  consoleAddPump(TypistWhen::pump);
  setenv("LC_ALL", "C", 1);
  const std::string body = bodyOf(150);
  HttpServer trickle({answer("200 OK", "Content-Length: 1000\r\n", body, true)});
  TypistWhen::steps = {{[] { return readFile("f.bin").size() == 150; }, {13}},
                       {[this] { return spoken().find("Arquivo: f.bin") != std::string::npos; }, {27, 'S'}}};
  EXPECT_EQ(fetch(trickle.port), "1");
  trickle.stop();
  EXPECT_EQ(readFile("f.bin"), body);
  EXPECT_NE(spoken().find("speak 150 Bytes gravados.\nspeak Arquivo: f.bin\n"), std::string::npos) << spoken();
  EXPECT_NE(screen().find("O download foi interrompido."), std::string::npos) << screen();

  unlink("f.bin");
  clearScreen();
  HttpServer mute({{"", true}});
  TypistWhen::steps = {{[&mute] { return mute.requestsTaken.load() == 1; }, {27, 'S'}}};
  EXPECT_EQ(fetch(mute.port), "1");
  mute.stop();
  EXPECT_EQ(mute.closedByClient, std::vector<bool>{true});
  EXPECT_FALSE(pathExists("f.bin"));
  EXPECT_NE(screen().find("O download foi interrompido."), std::string::npos) << screen();
  unsetenv("LC_ALL");
}

// A listener whose queue of connections not yet accepted is full: a
// further connection is neither made nor refused (its first packet is
// dropped), as with a host that does not answer.
struct FullListener {
  int listener = -1, port = 0;
  std::vector<int> queued;
  FullListener() {
    listener = listenOnLoopback(port, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    while (listener >= 0 && !full() && queued.size() < 8) {
      queued.push_back(socket(AF_INET, SOCK_STREAM, 0));
      connect(queued.back(), reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
  }
  ~FullListener() {
    for (int c : queued) close(c);
    close(listener);
  }
  bool full() const {  // for a listener: waiting connections against the backlog
    tcp_info info{};
    socklen_t length = sizeof info;
    return getsockopt(listener, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_unacked > info.tcpi_sacked;
  }
};

// While the connection is being made the keys are answered, and a host
// that does not answer is given up after the silence limit.
// A connection that is never made, and a secure one whose server takes the
// connection and never answers its handshake: both are given up past the
// silence limit, and both are stopped by Escape and S while they wait.
TEST_F(HttpDownloadTest, AConnectionNotAnsweredIsGivenUp) {
  FullListener silent;
  ASSERT_TRUE(silent.full());
  int port = 0, mute = listenOnLoopback(port);  // the system takes the connection; nobody reads it
  ASSERT_GE(mute, 0);
  for (const std::string& address : {"http://127.0.0.1:" + std::to_string(silent.port) + "/f",
                                     "https://127.0.0.1:" + std::to_string(port) + "/f"}) {
    SCOPED_TRACE(address);
    clearScreen();
    setDownloadWaits(300, kNever);
    EXPECT_EQ(fetchFrom(address), "1");
    EXPECT_NE(screen().find(ansi("Erro! o servidor 127.0.0.1 não respondeu à conexão.")), std::string::npos)
        << screen();
    EXPECT_FALSE(pathExists("f.bin"));

    clearScreen();
    setDownloadWaits(kNever, 0);
    consoleAddPump(TypistWhen::pump);
    TypistWhen::steps = {{[] { return true; }, {27, 'S'}}};
    EXPECT_EQ(fetchFrom(address), "1");
    EXPECT_NE(screen().find("O download foi interrompido."), std::string::npos) << screen();
    EXPECT_EQ(screen().find("Erro!"), std::string::npos) << screen();
  }
  close(mute);
}

// A web address with an IPv6 address in brackets, its Host header in
// brackets as well.
TEST_F(HttpDownloadTest, AnIpv6Address) {
  const std::string body = bodyOf(5000);
  HttpServer server({ok(body)}, true);
  if (server.listener < 0) GTEST_SKIP() << "no IPv6 here";
  ASSERT_TRUE(run({"trazdarede \"http://[::1]:" + std::to_string(server.port) + "/f\" \"f.bin\" 0 \"\" \"\" $r"}));
  EXPECT_EQ(var("$r"), "0") << screen();
  server.stop();
  EXPECT_EQ(readFile("f.bin"), body);
  ASSERT_EQ(server.requests.size(), 1u);
  EXPECT_NE(server.requests[0].find("\r\nHost: [::1]\r\n"), std::string::npos) << server.requests[0];
}

TEST_F(HttpDownloadTest, ALineEndInAValueSendsNoRequest) {
  HttpServer server({ok("x")});
  ASSERT_TRUE(run({"seja $c \"a=1\"", "seja $n chr \"#13\"", "concatena $c $n", "seja $n chr \"#10\"",
                   "concatena $c $n", "concatena $c \"X-Outro: sim\"",
                   "trazdarede \"http://127.0.0.1:" + std::to_string(server.port) + "/f\" \"f.bin\" 0 \"\" $c $r"}));
  EXPECT_EQ(var("$r"), "1");
  server.stop();
  // The connection may have been made (and closed unused) before the server
  // stopped; what matters is that not a byte of the request went out.
  for (const std::string& request : server.requests) EXPECT_EQ(request, "");
}

TEST_F(HttpDownloadTest, EscapeAsksAndSStops) {
  const std::string body = bodyOf(10000);
  struct Case {
    uint8_t answer;
    const char* result;
    size_t size;
    bool stopped;
  } cases[] = {{'S', "1", 4096, true}, {'s', "1", 4096, true}, {'n', "0", 10000, false}};
  for (const Case& c : cases) {
    clearScreen();
    pushKey(27);
    pushKey(c.answer);
    HttpServer server({ok(body)});
    EXPECT_EQ(fetch(server.port), c.result);
    EXPECT_EQ(readFile("f.bin"), body.substr(0, c.size));
    std::string shown = screen();
    EXPECT_NE(shown.find(std::string("Deseja parar o download?\n") + char(c.answer) + "\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("O download foi interrompido.") != std::string::npos, c.stopped) << shown;
  }
}

TEST_F(HttpDownloadTest, EscapeWithoutALengthStillSucceeds) {
  pushKey(27);
  pushKey('S');
  HttpServer server({answer("200 OK", "", bodyOf(10000))});
  EXPECT_EQ(fetch(server.port), "0");
  EXPECT_EQ(readFile("f.bin"), bodyOf(10000).substr(0, 4096));
}

TEST_F(HttpDownloadTest, SpaceTogglesTheTickAndOtherKeysDoNothing) {
  const std::string body = bodyOf(10000);
  struct Case {
    const char* tick;
    std::vector<uint8_t> keys;
    int clicks;
  } cases[] = {{"1", {}, 3}, {"0", {}, 0}, {"1", {' '}, 1}, {"0", {' '}, 2}, {"1", {'a', ' '}, 2}};
  for (const Case& c : cases) {
    speechLogOpen(folder.root + "/clicks.log");
    for (uint8_t key : c.keys) pushKey(key);
    HttpServer server({ok(body)});
    EXPECT_EQ(fetch(server.port, "/f", c.tick), "0");
    EXPECT_EQ(clicksIn(readFile(folder.root + "/clicks.log")), c.clicks) << c.tick << " " << c.keys.size();
    unlink((folder.root + "/clicks.log").c_str());
  }
}

TEST_F(HttpDownloadTest, TheReportWithoutALengthAndAfterAResume) {
  setenv("LC_ALL", "C", 1);
  pushKey(13);
  HttpServer open({answer("200 OK", "", bodyOf(5000))});
  EXPECT_EQ(fetch(open.port), "0");
  std::string log = spoken();
  EXPECT_NE(log.find("speak 4096 bytes escritos em disco.\nspeak 4 KBytes gravados.\nspeak Arquivo: f.bin\n"),
            std::string::npos)
      << log;
  writeFile("f.bin", bodyOf(5000));
  pushKey(13);
  HttpServer resumed({answer("206 Partial Content", "Content-Length: 5000\r\n", bodyOf(5000))});
  EXPECT_EQ(fetch(resumed.port), "0");
  unsetenv("LC_ALL");
  log = spoken();
  EXPECT_NE(log.find("speak Recebidos: \nspeak 91% de 9KB.\nspeak 8.88 KBytes gravados.\n"), std::string::npos) << log;
}

// An https address through the TLS channel, against openssl's own web
// server with a certificate of the test's CA (which SSL_CERT_FILE makes
// trusted): a body of several blocks, no length, the server closing.  A
// certificate signed by itself gets no download and no file.  The library
// reads the CA store once per process, as the program does, so this test
// needs a process of its own (as the test runner gives every test).
TEST_F(HttpDownloadTest, HttpsThroughTheTlsChannel) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.make(folder.root));
  const std::string site = folder.root + "/site";
  ASSERT_EQ(mkdir(site.c_str(), 0700), 0);
  const std::string body = bodyOf(10000, 2);
  writeFile(site + "/musica.bin", body);
  setenv("SSL_CERT_FILE", certificates.ca().c_str(), 1);
  for (const auto& [certificate, result] : {std::pair("selfsigned", "1"), std::pair("good", "0")}) {
    TlsTestServer server;
    clearScreen();
    ASSERT_TRUE(server.start(certificates, certificate, {"-WWW"}, site));
    EXPECT_TRUE(run({"trazdarede \"https://127.0.0.1:" + std::to_string(server.port) +
                     "/musica.bin\" \"f.bin\" 0 \"\" \"\" $r"}));
    EXPECT_EQ(var("$r"), result) << certificate;
    EXPECT_EQ(pathExists("f.bin"), result == std::string("0")) << certificate;
    const std::string refusal = "Erro! a conex\xE3o segura com 127.0.0.1 falhou: o certificado do servidor";
    EXPECT_EQ(screen().find(refusal) != std::string::npos,
              result == std::string("1"))
        << screen();
    EXPECT_FALSE(tlsActive()) << "the download's connection ended its TLS state";
  }
  const std::string received = readFile("f.bin");
  EXPECT_EQ(received.size(), body.size());
  EXPECT_TRUE(received == body) << "the body arrived changed";
}

TEST_F(HttpDownloadTest, ArgumentsOfTrazdarede) {
  HttpServer server({ok("x")});
  const std::string address = "\"http://127.0.0.1:" + std::to_string(server.port) + "/f\"";
  const std::pair<std::string, bool> cases[] = {
      {"trazdarede " + address + " \"f.bin\" 2 \"\" \"\" $r", false},
      {"trazdarede " + address + " \"f.bin\" \"sim\" \"\" \"\" $r", false},
      {"trazdarede " + address + " \"f.bin\" 0 \"\" \"\"", false},
      {"trazdarede " + address + " \"f.bin\" 0 \"\" $r", false},  // $r taken for the cookie
      {"trazdarede " + address + " \"f.bin\"", false},
      {"trazdarede", false},
      {"trazdarede " + address + " \"f.bin\" 0 \"\" \"\" \"texto\"", false},
      {"trazdarede " + address + " \"f.bin\" \"1\" \"\" \"\" $r", true},
  };
  for (const auto& [line, succeeds] : cases) EXPECT_EQ(run({line}), succeeds) << line;
  server.stop();
  EXPECT_EQ(server.requests.size(), 1u) << "only the well-formed line downloads";
}

TEST_F(HttpDownloadTest, HttpEncodesAVariableInPlace) {
  ASSERT_TRUE(run({"seja $q \"olá mundo\"", "http $q", "seja a \"a b/ç\"", "http a"}));
  EXPECT_EQ(var("$q"), "ol%E1%20mundo");
  EXPECT_EQ(var("A"), "a%20b%2F%E7");
  EXPECT_FALSE(run({"http \"texto\""}));
  EXPECT_FALSE(run({"http"}));
}

}  // namespace
