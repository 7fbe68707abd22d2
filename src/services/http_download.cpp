// The HTTP downloader.  Owns nothing between calls: each call keeps its
// connection, reader and file in a Download record and releases them
// before it returns.  Goes to the network only through the socket module
// and the TLS channel; must not touch the script's channels or variables.
//
// Where an answer would damage the file it is refused before the file is
// opened: a status other than 200 or 206 (or 206 to a request that asked
// for no range) writes nothing, and neither does an answer whose
// Content-Length is not a number.  Redirections are followed at most 20
// times.
#include "services/http_download.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "console/console.h"
#include "console/keys.h"
#include "base/files.h"
#include "base/text.h"
#include "base/clock.h"
#include "base/paths.h"
#include "services/sockets.h"
#include "services/tls_channel.h"
#include "speech/speech.h"

namespace {

constexpr size_t kLongestAddress = 999;
constexpr size_t kBlockSize = 4096;
constexpr size_t kBufferSize = 16 * kBlockSize;  // the body is received and written in pieces this large
constexpr int kRedirectLimit = 20;
constexpr int64_t kOpenEndedLength = 999999999;
constexpr int64_t kLongestLength = 999999999999999999;  // 18 digits: no overflow
constexpr unsigned kPumpSliceMs = 10;
constexpr uint8_t kEnter = 13, kEscape = 27, kSpace = 32;

// ---- Addresses, status and headers ----------------------------------------

bool isSchemeChar(unsigned char c) {
  return isAsciiLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
}

// Where "://" ends a scheme at the start of the text, else npos: a "://"
// further on (inside a query) is not a scheme.
size_t schemeEnd(std::string_view text) {
  size_t at = text.find("://");
  if (at == std::string_view::npos || at == 0) return std::string_view::npos;
  bool scheme = std::all_of(text.begin(), text.begin() + at, [](char c) { return isSchemeChar(c); });
  return scheme ? at : std::string_view::npos;
}

// Decimal digits only, at most `largest`.
bool digitsToNumber(std::string_view text, int64_t largest, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  value = 0;
  for (char c : text) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value <= largest;
}

// Host and port of "host[:port]" or "[IPv6 address][:port]"; the port the
// scheme implies when none is written.
bool splitAuthority(std::string_view authority, HttpAddress& out) {
  size_t hostEnd = 0;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    out.host = std::string(authority.substr(1, close - 1));
    hostEnd = close + 1;
    if (hostEnd < authority.size() && authority[hostEnd] != ':') return false;
  } else {
    hostEnd = std::min(authority.find(':'), authority.size());
    out.host = std::string(authority.substr(0, hostEnd));
  }
  size_t colon = hostEnd < authority.size() ? hostEnd : std::string_view::npos;
  std::string_view port = colon == std::string_view::npos ? "" : authority.substr(colon + 1);
  int64_t number = out.secure ? 443 : 80;
  if (!port.empty() && (!digitsToNumber(port, 65535, number) || number == 0)) return false;
  out.port = static_cast<int>(number);
  return true;
}

std::string originOf(const HttpAddress& address) {
  return std::string(address.secure ? "https://" : "http://") + hostHeader(address) + ":" +
         std::to_string(address.port);
}

}  // namespace

std::string hostHeader(const HttpAddress& address) {
  return address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
}

bool parseAddress(const std::string& address, HttpAddress& out) {
  out = HttpAddress();
  size_t scheme = schemeEnd(address);
  out.secure = scheme != std::string::npos && startsUpper(address, "HTTPS");
  std::string_view rest = address;
  if (scheme != std::string::npos) rest.remove_prefix(scheme + 3);
  if (rest.size() > kLongestAddress) return false;
  size_t end = rest.find_first_of("/?");
  if (end != std::string_view::npos) out.path = std::string(rest.substr(end));
  if (out.path.empty() || out.path[0] != '/') out.path = "/" + out.path;
  return splitAuthority(rest.substr(0, end), out);
}

std::string resolveLocation(const HttpAddress& current, const std::string& location) {
  std::string value(trimView(location));
  if (schemeEnd(value) != std::string::npos) return value;
  if (value.compare(0, 2, "//") == 0) return (current.secure ? "https:" : "http:") + value;
  if (!value.empty() && value[0] == '/') return originOf(current) + value;
  std::string base = current.path.substr(0, current.path.find('?'));
  if (value.empty() || value[0] == '?') return originOf(current) + base + value;
  return originOf(current) + base.substr(0, base.rfind('/') + 1) + value;
}

int statusOf(const std::string& line) {
  size_t blank = line.find(' ');
  if (blank == std::string::npos || line.size() < blank + 4) return -1;
  int64_t code;
  return digitsToNumber(std::string_view(line).substr(blank + 1, 3), 999, code) ? int(code) : -1;
}

// Only the first Location counts: the answer is left at it.
void readHeaderLine(const std::string& line, ResponseHead& head) {
  size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string_view name = std::string_view(line).substr(0, colon);
  std::string_view value = trimView(std::string_view(line).substr(colon + 1));
  if (equalsUpper(name, "LOCATION") && !head.redirected) {
    head.redirected = true;
    head.location = std::string(value);
  } else if (equalsUpper(name, "CONTENT-LENGTH")) {
    int64_t length = 0;
    bool valid = digitsToNumber(value, kLongestLength, length);
    bool agrees = !head.lengthSeen || length == head.length;
    head.lengthValid = valid && agrees && head.lengthValid;
    head.length = length;
    head.lengthSeen = true;
  }
}

std::string urlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) {
    if (isAsciiLetter(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') encoded += char(c);
    else encoded += {'%', kHex[c >> 4], kHex[c & 15]};
  }
  return encoded;
}

// ---- The progress report ----------------------------------------------------

namespace {

struct Unit {
  int64_t size;
  const char* total;    // after the total, with no blank
  const char* written;  // after the size written
};
const Unit kUnits[] = {{1073741824, "GB.", " GigaBytes gravados."},
                       {1048576, "MB.", " MegaBytes gravados."},
                       {1024, "KB.", " KBytes gravados."},
                       {1, "Bytes.", " Bytes gravados."}};

// The largest unit the amount reaches (bytes for anything below a kilobyte).
const Unit& unitOf(int64_t amount) {
  for (const Unit& unit : kUnits)
    if (amount >= unit.size) return unit;
  return kUnits[3];
}

std::string percentText(int64_t size, int64_t total, char separator) {
  std::string percent = generalNumber(double(size) / double(total) * 100, 3, 0, separator);
  return percent.substr(0, percent.find('E'));
}

// The user's decimal separator, from the numeric locale of the environment.
char decimalSeparator() {
  locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
  if (user == locale_t(0)) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, user);
  char separator = radix && radix[0] && !radix[1] ? radix[0] : '.';
  freelocale(user);
  return separator;
}

}  // namespace

std::string generalNumber(double value, int digits, int exponentDigits, char separator) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*G", digits, value);
  std::string text = buffer;
  size_t exponent = text.find('E');
  if (exponent != std::string::npos) {
    size_t first = exponent + 2;  // after the sign
    while (text.size() - first > size_t(std::max(exponentDigits, 1)) && text[first] == '0') text.erase(first, 1);
  }
  std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

std::vector<std::string> progressTexts(int64_t size, int64_t total, const std::string& fileName,
                                       char separator) {
  std::vector<std::string> texts;
  if (total == 0) {
    texts.push_back(intToText(size) + " bytes escritos em disco.");
  } else {
    texts.push_back("Recebidos: ");
    const Unit& unit = unitOf(total);
    texts.push_back(percentText(size, total, separator) + "% de " + intToText(total / unit.size) + unit.total);
  }
  const Unit& unit = unitOf(size);
  texts.push_back(generalNumber(double(size) / double(unit.size), 3, 2, separator) + unit.written);
  texts.push_back("Arquivo: " + fileName);
  texts.push_back("");
  return texts;
}

// ---- One download -------------------------------------------------------------

namespace {

unsigned silenceLimitMs = 30000;
unsigned keyPatienceMs = 100;
constexpr size_t kLongestHeadLine = 65536;

// The state of one downloadFile call.
struct Download {
  std::string fileName, agent, cookie;
  bool tick = false;
  HttpAddress address;
  bool started = false;  // the socket layer, for the current connection
  int socket = -1;
  LineReader* reader = nullptr;
  int file = -1;
  bool existed = false;      // the file was there when the request went
  int64_t resumeOffset = 0;  // its size then, which the body continues
  int64_t length = 0;
  bool openEnded = false;
  int64_t remaining = 0;
  // The body's buffer: [0, taken) are whole blocks taken, [taken, received)
  // came after them; [0, written) is in the file, which may run ahead of
  // the blocks taken while the download waits (never past the announced
  // length).
  std::vector<char> buffer;
  size_t written = 0, taken = 0, received = 0;
  uint64_t nextPumpMs = 0;
  uint64_t lastDataMs = 0;  // when the server last sent something
  bool writeFailed = false;
  bool failed = false;  // the download ended with its reason said
  bool stopped = false;  // the user chose to stop
};

enum class Answer { Body, Redirect, Failed };
// How a wait for the server's data ended.
enum class Wait { Waiting, Silent, Stopped };

void fail(Download& d, const std::string& why) {
  if (!d.failed) sayLine(ansi("Erro! ") + why);
  d.failed = true;
}

void release(Download& d) {
  if (d.file >= 0 && close(d.file) != 0) d.writeFailed = true;
  if (d.socket >= 0) closeConnection(d.socket);
  if (d.reader) freeLineReader(d.reader);
  if (d.started) netStop();
  d.file = d.socket = -1;
  d.reader = nullptr;
  d.started = false;
}

bool userStops(Download& d);

// The download whose connection is being made, for its waiter.
Download* connecting = nullptr;

// A connection being made is waited for as the server's data is: the keys
// are answered once the wait has lasted, and past the silence limit the
// connection is given up.
bool connectionWorthWaiting() {
  Download& d = *connecting;
  uint64_t waited = clockMonotonicMs() - d.lastDataMs;
  if (waited >= silenceLimitMs) {
    fail(d, ansi("o servidor ") + d.address.host + ansi(" não respondeu à conexão."));
    return false;
  }
  return waited < keyPatienceMs || !userStops(d);
}

int connectWaiting(Download& d) {
  connecting = &d;
  d.lastDataMs = clockMonotonicMs();
  setConnectWaiter(connectionWorthWaiting);
  const HttpAddress& a = d.address;
  int socket = a.secure ? connectTls(a.host, a.port) : connectTcp(a.host, a.port);
  setConnectWaiter(nullptr);
  connecting = nullptr;
  return socket;
}

bool connectTo(Download& d, const std::string& address) {
  if (!parseAddress(address, d.address)) {
    fail(d, ansi("endereço inválido: ") + address);
    return false;
  }
  d.started = netStart();
  if (!d.started) {
    sayLine(ansi("Erro! provavelmente, não haja conexão com a internet."));
    return false;
  }
  d.socket = connectWaiting(d);
  if (d.socket >= 0) return true;
  if (!d.failed && !d.stopped) fail(d, connectFailureMessage(d.address.host));  // else said already
  return false;
}

// The size of the target when it is a file already: the body will continue it.
void probeFile(Download& d) {
  struct stat info;
  d.existed = stat(hostPath(d.fileName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
  d.resumeOffset = d.existed ? int64_t(info.st_size) : 0;
}

// A line end inside a value would smuggle a header of its own into the
// request: such a request is not sent.
bool sendRequest(Download& d) {
  probeFile(d);
  std::vector<std::string> lines = {"GET " + d.address.path + " HTTP/1.0", "User-Agent: " + d.agent,
                                    "Accept: */*", "Host: " + hostHeader(d.address), "Connection: close"};
  if (d.existed) lines.push_back("Range: bytes=" + intToText(d.resumeOffset) + "-");
  if (!d.cookie.empty()) lines.push_back("Cookie: " + d.cookie);
  lines.push_back("");
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n") != std::string::npos) {
      fail(d, ansi("uma quebra de linha no endereço, no agente ou no cookie."));
      return false;
    }
  for (const std::string& line : lines)
    if (!sendLine(d.socket, line)) {
      fail(d, ansi("a conexão caiu ao enviar o pedido."));
      return false;
    }
  d.lastDataMs = clockMonotonicMs();
  return true;
}

// ---- Keys and waits ------------------------------------------------------------

// The bytes up to `end` go to the file.  Done before anything that may pump
// the console (a pump may end the program), so that the file then holds
// what it would if each piece were written as it came.
void flush(Download& d, size_t end) {
  if (d.file >= 0 && end > d.written && !writeAll(d.file, d.buffer.data() + d.written, end - d.written))
    d.writeFailed = true;
  d.written = std::max(d.written, end);
}
void flush(Download& d) { flush(d, d.taken); }

void speakProgress(const Download& d) {
  struct stat info;
  int64_t size = d.file >= 0 && fstat(d.file, &info) == 0 ? int64_t(info.st_size) : 0;
  int64_t total = d.openEnded ? 0 : d.length + d.resumeOffset;
  for (const std::string& text : progressTexts(size, total, d.fileName, decimalSeparator())) speakText(text);
}

bool confirmStop() {
  sayLine("Deseja parar o download?");
  uint8_t answer = readKeySpoken();
  writeCharToConsole(answer);
  writeTextToConsole("\r\n");
  if (answer != 'S' && answer != 's') return false;
  sayLine("O download foi interrompido.");
  return true;
}

// A key is looked for after every block; the console is pumped for new
// ones once a time slice (or in the waits for data), not after every block.
bool keyWaiting(Download& d) {
  uint64_t now = clockMonotonicMs();
  if (now < d.nextPumpMs) return keyCount() > 0;
  d.nextPumpMs = now + kPumpSliceMs;
  flush(d);
  return keyPressed();
}

// The keys: Enter reports, space toggles the tick, Escape asks whether to
// stop.  A special key is read whole and ignored.
bool userStops(Download& d) {
  if (!keyWaiting(d)) return false;
  flush(d);
  uint8_t key = readKey();
  if (key == 0 && keyPressed()) readKey();
  else if (key == kEnter) speakProgress(d);
  else if (key == kSpace) d.tick = !d.tick;
  else if (key == kEscape) d.stopped = confirmStop();
  return d.stopped;
}

// What has arrived of the body, leaving out what came past its announced length.
size_t bodyReceived(const Download& d) {
  return d.openEnded ? d.received : size_t(std::min<int64_t>(int64_t(d.received), int64_t(d.taken) + d.remaining));
}

// One slice of a wait for the server: what has arrived goes to the file
// first, the window is served, and a wait that has lasted answers the keys
// or, past the silence limit, ends the download.
Wait waitForData(Download& d) {
  flush(d, bodyReceived(d));
  if (awaitReaderData(*d.reader, kPumpSliceMs)) return Wait::Waiting;
  uint64_t waited = clockMonotonicMs() - d.lastDataMs;
  if (waited >= silenceLimitMs) {
    fail(d, ansi("o servidor parou de enviar dados."));
    return Wait::Silent;
  }
  if (waited >= keyPatienceMs && userStops(d)) return Wait::Stopped;
  return Wait::Waiting;
}

// ---- The answer's head ------------------------------------------------------------

enum class Got { Line, Ended, Abandoned };

// One line of the head, waiting as the body does; a line longer than any
// head has is not read on.
Got headLine(Download& d, std::string& line) {
  line.clear();
  for (;;) {
    size_t had = line.size();
    int part = readLinePart(*d.reader, line);
    if (part > 0) return Got::Line;
    if (part < 0) return Got::Ended;
    if (line.size() > kLongestHeadLine) {
      fail(d, ansi("o cabeçalho da resposta é longo demais."));
      return Got::Abandoned;
    }
    if (line.size() > had) d.lastDataMs = clockMonotonicMs();
    else if (waitForData(d) != Wait::Waiting) return Got::Abandoned;
  }
}

// The status line and the headers, up to the empty line or the first
// Location; an answer whose head the connection cut is no answer.
bool readHead(Download& d, int& status, ResponseHead& head) {
  d.reader = newLineReader(d.socket);
  std::string line;
  Got got = headLine(d, line);
  if (got == Got::Ended) fail(d, ansi("o servidor fechou a conexão sem responder."));
  if (got != Got::Line) return false;
  status = statusOf(line);
  if (status == 400) sayLine(ansi("Erro http400:Requisição http não foi bem formulada."));
  if (status == 404) sayLine(ansi("Erro http404: Página não encontrada."));
  if (status == 400 || status == 404) return false;
  while (!head.redirected && (got = headLine(d, line)) == Got::Line && !line.empty()) readHeaderLine(line, head);
  if (got == Got::Ended) fail(d, ansi("a conexão caiu antes do fim do cabeçalho da resposta."));
  return got == Got::Line;
}

// 200 starts the file again; 206 continues the file the request named.
bool openTarget(Download& d, int status) {
  if (status == 200) {
    d.resumeOffset = 0;
    d.file = createTargetFile(d.fileName, -1);
    if (d.file < 0) fail(d, ansi("não foi possível criar o arquivo ") + d.fileName + ".");
    return d.file >= 0;
  }
  if (status < 0) fail(d, ansi("a resposta do servidor não é HTTP."));
  else if (status != 206) fail(d, "http" + intToText(status) + ansi(": o servidor não enviou o arquivo."));
  else if (!d.existed) fail(d, ansi("o servidor enviou uma parte que não foi pedida."));
  if (status != 206 || !d.existed) return false;
  sayLine("Retomando download");
  d.file = open(hostPath(d.fileName).c_str(), O_RDWR | O_CLOEXEC);
  bool placed = d.file >= 0 && lseek(d.file, d.resumeOffset, SEEK_SET) == d.resumeOffset;
  if (!placed) fail(d, ansi("não foi possível abrir o arquivo ") + d.fileName + ".");
  return placed;
}

// One request and the head of its answer; on Body the file is open for it.
Answer request(Download& d, const std::string& address, std::string& next) {
  if (!connectTo(d, address) || !sendRequest(d)) return Answer::Failed;
  int status = -1;
  ResponseHead head;
  if (!readHead(d, status, head)) return Answer::Failed;
  if (head.redirected) {
    next = resolveLocation(d.address, head.location);
    return Answer::Redirect;
  }
  if (!head.lengthValid) {
    fail(d, ansi("o tamanho anunciado da resposta é inválido."));
    return Answer::Failed;
  }
  if (!openTarget(d, status)) return Answer::Failed;
  d.openEnded = head.length == 0;
  d.length = d.openEnded ? kOpenEndedLength : head.length;
  d.remaining = d.length;
  return Answer::Body;
}

// ---- The body -------------------------------------------------------------------

// The buffer holds a whole number of blocks and receives no further than
// its end: when the next block does not fit, every byte in it is taken,
// and it starts again from the front once they are in the file.
void startBufferAgain(Download& d) {
  flush(d);
  d.written = d.taken = d.received = 0;
}

// Receives until the next `count` bytes are in the buffer; false when the
// connection ends (or fails), the server goes silent or the user stops first.
bool receiveBlock(Download& d, size_t count) {
  if (d.taken + count > d.buffer.size()) startBufferAgain(d);
  while (d.received < d.taken + count) {
    if (!readerReady(*d.reader)) {
      if (waitForData(d) != Wait::Waiting) return false;
      continue;
    }
    int got = readerTake(*d.reader, d.buffer.data() + d.received, int(d.buffer.size() - d.received));
    if (got <= 0) return false;
    d.received += size_t(got);
    d.lastDataMs = clockMonotonicMs();
  }
  return true;
}

// Every byte that came is kept when the block is cut short (by the
// connection's end, silence or the user); those that came ahead of a
// block not taken after the user stopped at its end are not.
bool transfer(Download& d) {
  d.buffer.resize(kBufferSize);
  bool cut = false;
  for (;;) {
    size_t count = size_t(std::min<int64_t>(d.remaining, kBlockSize));
    cut = !receiveBlock(d, count);
    if (cut || count == 0) break;
    d.taken += count;
    if (!d.openEnded) d.remaining -= int64_t(count);
    if (d.tick) {
      flush(d);
      clickSound();
    }
    if (userStops(d) || d.writeFailed) break;
  }
  if (cut) d.taken = d.received;
  flush(d);
  if (d.writeFailed) fail(d, ansi("não foi possível gravar o arquivo ") + d.fileName + ".");
  bool complete = d.openEnded || d.remaining == 0;
  if (!complete && !d.stopped) fail(d, ansi("a conexão caiu antes do fim do arquivo."));
  return complete && !d.failed;
}

}  // namespace

void setDownloadWaits(unsigned silenceMs, unsigned patienceMs) {
  silenceLimitMs = silenceMs;
  keyPatienceMs = patienceMs;
}

bool downloadFile(const std::string& address, const std::string& fileName, bool tick,
                  const std::string& cookie, const std::string& agent) {
  if (address.empty() || fileName.empty()) return false;
  Download d;
  d.fileName = fileName;
  d.tick = tick;
  d.cookie = cookie;
  d.agent = agent;
  std::string next = address;
  Answer answer = Answer::Redirect;
  for (int redirects = 0; answer == Answer::Redirect && redirects <= kRedirectLimit; ++redirects) {
    answer = request(d, std::string(next), next);
    if (answer != Answer::Body) release(d);
  }
  if (answer == Answer::Redirect) fail(d, "redirecionamentos demais.");
  bool complete = answer == Answer::Body && transfer(d);
  release(d);
  return complete && !d.writeFailed;
}
