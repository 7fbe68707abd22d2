// The socket module over the platform's TCP: the layer's start count,
// connections, the route of reads and writes through the secure layer for
// its socket, and the LineReader.  Every wait is a pause that keeps the
// console alive.  Owns the start count and the pause length only.
#include "services/sockets.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "console/keys.h"
#include "base/text.h"
#include "base/clock.h"
#include "platform/net/net.h"

namespace {

constexpr size_t kLongestHost = 132;
constexpr int kAcceptSliceMs = 50;
constexpr uint64_t kKeyPatienceMs = 100;
constexpr uint8_t kEscape = 27;

int startCount = 0;
unsigned pauseMs = 100;
NetFailure lastFailure = NetFailure::None;
bool (*connectWaiter)() = nullptr;
uint64_t connectStartMs = 0;
uint64_t connectLimitMs = 30000;
NetFailure givenUpFor = NetFailure::None;  // why the script's wait was given up
const SecureLayerOps* secure = nullptr;

// A script's connection is waited for as its lines are: given up after the
// same 30 s, or at Escape once the wait has lasted (a key typed ahead of a
// connection made at once stays for the script).
bool scriptConnectionWorthWaiting() {
  uint64_t waited = clockMonotonicMs() - connectStartMs;
  if (waited >= connectLimitMs) return givenUpFor = NetFailure::TimedOut, false;
  if (waited >= kKeyPatienceMs && takeWaitingKey(kEscape)) return givenUpFor = NetFailure::Abandoned, false;
  return true;
}

std::string failureText(NetFailure why) {
  switch (why) {
    case NetFailure::BadName: return ansi("nome inválido");
    case NetFailure::NotFound: return ansi("nome não encontrado");
    case NetFailure::Refused: return ansi("conexão recusada");
    case NetFailure::Unreachable: return ansi("endereço inalcançável");
    case NetFailure::TimedOut: return ansi("o servidor não respondeu");
    case NetFailure::Abandoned: return "espera interrompida";
    case NetFailure::NotStarted: return ansi("a rede não foi iniciada (INTERNET INICIA)");
    default: return "erro de rede";
  }
}

bool isTlsSocket(int socket) { return secure && secure->active() && socket == secure->socket(); }

}  // namespace

void setSecureLayer(const SecureLayerOps* ops) { secure = ops; }

bool netStart() {
  ++startCount;
  return true;
}

void netStop() {
  if (startCount > 0) --startCount;
}

bool netStarted() { return startCount > 0; }

// A name longer than the layer takes is not looked up at all.
int connectTcp(const std::string& host, int port) {
  connectStartMs = clockMonotonicMs();
  givenUpFor = NetFailure::None;
  if (!netStarted()) return lastFailure = NetFailure::NotStarted, -1;
  if (host.size() > kLongestHost) return lastFailure = NetFailure::BadName, -1;
  int socket = netConnect(host, static_cast<uint16_t>(port), lastFailure, connectionWaitTurn);
  if (lastFailure == NetFailure::Abandoned && givenUpFor != NetFailure::None) lastFailure = givenUpFor;
  return socket;
}

void setConnectWaiter(bool (*keepWaiting)()) { connectWaiter = keepWaiting; }

bool connectionWaitTurn() {
  pumpAllMessages();
  return connectWaiter ? connectWaiter() : scriptConnectionWorthWaiting();
}

// The TCP connection failed, or it was made and its TLS was not; a server
// silent past the limit is said in the download's words, either way.
std::string connectFailureMessage(const std::string& host) {
  NetFailure why = lastFailure;
  if (why == NetFailure::None) why = secure && secure->timedOut() ? NetFailure::TimedOut : givenUpFor;
  if (why == NetFailure::TimedOut) return ansi("o servidor ") + host + ansi(" não respondeu à conexão.");
  if (lastFailure != NetFailure::None)
    return ansi("não foi possível conectar a ") + host + ": " + failureText(why) + ".";
  std::string tls = secure ? secure->failureText() : "";
  return ansi("a conexão segura com ") + host + " falhou: " + (tls.empty() ? failureText(why) : tls) + ".";
}

void setConnectLimitMs(uint64_t milliseconds) { connectLimitMs = milliseconds; }

int listenTcp(int port) { return netStarted() ? netListen(static_cast<uint16_t>(port), 3) : -1; }

// The script waits for its client; the window does not.
int acceptTcp(int listener) {
  for (;;) {
    bool failed;
    int connection = netAccept(listener, kAcceptSliceMs, failed);
    if (connection >= 0 || failed) return connection;
    pumpAllMessages();
  }
}

void closeConnection(int socket) {
  bool wasTls = isTlsSocket(socket);
  netClose(socket);
  if (wasTls) secure->detach();
}

// Data the TLS library already holds counts only for its own socket.
bool connectionReady(int socket) { return (isTlsSocket(socket) && secure->pending()) || netReadable(socket, 0); }

bool socketReadable(int socket) {
  bool readable = connectionReady(socket);
  keyPressed();
  return readable;
}

bool sendText(int socket, const std::string& text) {
  return netSend(socket, text.data(), static_cast<int>(text.size())) > 0;
}

bool sendLine(int socket, const std::string& text) { return sendText(socket, text + "\r\n"); }

int netReceive(int socket, char* buffer, int size) {
  if (isTlsSocket(socket)) return secure->read(buffer, size);
  return static_cast<int>(netRecv(socket, buffer, static_cast<size_t>(size)));
}

int netSend(int socket, const char* data, int length) {
  if (isTlsSocket(socket)) return secure->write(data, length);
  return static_cast<int>(netSendBytes(socket, data, static_cast<size_t>(length)));
}

bool localAddress(int socket, std::string& address) { return socket >= 0 && netLocalAddress(socket, address); }
bool remoteAddress(int socket, std::string& address) { return socket >= 0 && netPeerAddress(socket, address); }

// ---- the line reader ----------------------------------------------------------

LineReader* newLineReader(int socket) {
  LineReader* reader = new LineReader;
  reader->socket = socket;
  return reader;
}

void freeLineReader(LineReader* reader) { delete reader; }

bool readerHasData(LineReader& reader) { return reader.position < reader.count || socketReadable(reader.socket); }

bool awaitReaderData(LineReader& reader, unsigned milliseconds) {
  bool ready = readerHasData(reader) || netReadable(reader.socket, int(milliseconds));
  pumpAllMessages();
  return ready;
}

bool readerReady(LineReader& reader) { return reader.position < reader.count || connectionReady(reader.socket); }

// One receive into the reader's buffer once it is used up; false at the
// connection's end or an error.
static bool refill(LineReader& reader) {
  if (reader.position < reader.count) return true;
  reader.position = 0;
  reader.count = netReceive(reader.socket, reader.buffer, sizeof reader.buffer);
  return reader.count > 0;
}

int readerTake(LineReader& reader, char* out, int size) {
  if (reader.position >= reader.count) return netReceive(reader.socket, out, size);
  int count = std::min(size, reader.count - reader.position);
  memcpy(out, reader.buffer + reader.position, size_t(count));
  reader.position += count;
  return count;
}

// One pause of the line reader: as long as the console's pause, the window
// served all the while, but over as soon as the connection has data (a pause
// that always ran its length held every answer back by up to 100 ms).
static void pauseForData(LineReader& reader) {
  uint64_t end = clockMonotonicMs() + pauseMs;
  for (uint64_t now = clockMonotonicMs(); now < end; now = clockMonotonicMs())
    if (awaitReaderData(reader, unsigned(std::min<uint64_t>(end - now, 10))) && readerHasData(reader)) return;
  pumpAllMessages();
}

// What the buffer holds is taken up to the line feed in one piece; true
// when the line feed came (it and a carriage return before it left out).
static bool takeLinePiece(LineReader& reader, std::string& line) {
  const char* from = reader.buffer + reader.position;
  size_t held = size_t(reader.count - reader.position);
  const char* end = static_cast<const char*>(memchr(from, '\n', held));
  size_t taken = end ? size_t(end - from) : held;
  line.append(from, taken);
  reader.position += int(taken + (end ? 1 : 0));
  if (end && !line.empty() && line.back() == '\r') line.pop_back();
  return end != nullptr;
}

// The time-out counts every pause of the line, also those after data came.
bool readLine(LineReader& reader, std::string& line, int timeoutSeconds) {
  line.clear();
  long pauses = 0;
  do {
    while (!readerHasData(reader)) {
      pauseForData(reader);
      if (timeoutSeconds != 0 && ++pauses > long(timeoutSeconds) * 10) return false;
    }
    if (!refill(reader)) return false;
  } while (!takeLinePiece(reader, line));
  return true;
}

int readLinePart(LineReader& reader, std::string& line) {
  if (!readerReady(reader)) return 0;
  if (!refill(reader)) return -1;
  return takeLinePiece(reader, line) ? 1 : 0;
}

void setReadPauseMs(unsigned milliseconds) { pauseMs = milliseconds; }
