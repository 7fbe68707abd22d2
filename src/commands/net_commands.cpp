// The network commands over the socket module and the TLS channel, and the
// socket branches of the channel operations.  Owns the target of the last
// CONECTA (ATIVASSL reuses it) and the request for TLS that CONECTA SSL
// sets and the close of any socket channel clears.
#include "commands/net_commands.h"

#include "console/keys.h"
#include "interpreter/channels.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "services/sockets.h"
#include "services/tls_channel.h"
#include "speech/speech.h"

namespace {

// A socket channel waits at most this many seconds for a line before its read reports failure.
constexpr int kLineTimeoutSeconds = 30;
const char* const kConnectionError = "Erro de conexao";
const char* const kPortError = "Erro na porta TCP/IP";

// The target ATIVASSL reconnects to: CONECTA stores the host as soon as its arguments are read,
// even when the port then fails to parse, and stores the port only once it parses.
std::string lastHost;
int lastPort = 0;
// Set by the "SSL " prefix and cleared only in socketChannelClose, so a CONECTA without the prefix
// still uses TLS until some socket channel has been closed.
bool tlsRequested = false;

LineReader* readerOf(FileChannel& c) { return static_cast<LineReader*>(c.lineReader); }

// Only the low 16 bits are kept: "65537" gives port 1 and "-1" gives 65535, so no number is
// rejected for its range.
bool portOf(const std::string& text, int& port) {
  int32_t value;
  if (!textToInt(text, value)) return false;
  port = value & 0xFFFF;
  return true;
}

// The channel holds the connection from now on; what it held before is closed.
void openSocketChannel(int channel, int socket) {
  // Static, so the pointer handed to the channel table stays valid after this call returns.
  static const SocketChannelOps ops = {socketChannelReadLine, socketChannelWrite, socketChannelClose};
  setSocketChannelOps(&ops);
  // Whatever the channel held before is closed here, before the socket and its reader are stored.
  closeChannel(channel);
  FileChannel& c = fileChannels[channel];
  c.socketHandle = socket;
  c.lineReader = newLineReader(socket);
  c.isSocket = c.isOpen = true;
}

bool isSocketChannel(int channel) { return fileChannels[channel].isOpen && fileChannels[channel].isSocket; }

// The loud form says what went wrong and fails; the quiet one sets the status.
bool connectFailure(bool quiet, int status, const std::string& message) {
  if (quiet) {
    interp.statusCode = status;
    return true;
  }
  sayLine(message);
  return false;
}

bool readTarget(std::string_view& args, int& channel, std::string& host, std::string& portText) {
  if (!readChannel(args, channel) || trimView(args).empty()) return false;
  return readValue(args, host) && readValue(args, portText);
}

// A trailing '&' asks for the quiet form; it is cut off here so it is never read as part of the
// port.
bool takeQuietSign(std::string_view& args) {
  args = trimView(args);
  if (args.empty() || args.back() != '&') return false;
  args.remove_suffix(1);
  return true;
}

// Succeeds only when the variable is the last argument.
bool readVariableOnly(std::string_view& args, int& slot) { return readVariable(args, slot) && trimView(args).empty(); }

}  // namespace

bool cmdInternet(std::string_view args) {
  if (equalsUpper(args, "INICIA")) return netStart(), true;
  if (equalsUpper(args, "TERMINA")) return netStop(), true;
  return false;
}

bool cmdConecta(std::string_view args) {
  if (startsUpper(args, "SSL ")) {
    tlsRequested = true;
    args.remove_prefix(4);
  }
  // The '&' is taken off before the target is read, so it must come last, after the port.
  bool quiet = takeQuietSign(args);
  int channel;
  std::string host, portText;
  if (!readTarget(args, channel, host, portText)) return connectFailure(quiet, 1, kConnectionError);
  lastHost = host;
  int port;
  if (!portOf(portText, port)) return connectFailure(quiet, 2, kPortError);
  lastPort = port;
  int socket = tlsRequested ? connectTls(host, port) : connectTcp(host, port);
  if (socket < 0) return connectFailure(quiet, 1, std::string(kConnectionError) + ": " + connectFailureMessage(host));
  openSocketChannel(channel, socket);
  // Only the quiet form sets the status on success; the loud form leaves it as it was.
  if (quiet) interp.statusCode = 0;
  return true;
}

// The channel's reader follows the new connection; the old one is closed.
bool cmdAtivassl(std::string_view args) {
  int channel;
  // Only an open socket channel can be switched to TLS.
  if (!readChannel(args, channel) || !isSocketChannel(channel)) return false;
  FileChannel& c = fileChannels[channel];
  freeLineReader(readerOf(c));
  closeConnection(c.socketHandle);
  // The new connection goes to the target of the last CONECTA, not to the peer this channel was
  // connected to.
  c.socketHandle = connectTls(lastHost, lastPort);
  c.lineReader = newLineReader(c.socketHandle);
  return true;
}

bool cmdServe(std::string_view args) {
  int channel, port;
  std::string portText;
  if (!readChannel(args, channel) || trimView(args).empty() || !readValue(args, portText)) {
    sayLine(kConnectionError);
    return false;
  }
  if (!portOf(portText, port)) {
    sayLine(kPortError);
    return false;
  }
  int listener = listenTcp(port);
  // One connection is accepted and the listener is closed at once, so each SERVE serves a single
  // client.
  int connection = listener < 0 ? -1 : acceptTcp(listener);
  if (listener >= 0) closeConnection(listener);
  if (connection < 0) {
    sayLine(kConnectionError);
    return false;
  }
  openSocketChannel(channel, connection);
  return true;
}

bool cmdObserva(std::string_view args) {
  int slot, channel;
  bool answer;
  if (startsUpper(args, "TECLADO ")) {
    args.remove_prefix(8);
    if (!readVariableOnly(args, slot)) return false;
    answer = keyPressed();
  } else {
    if (!readChannel(args, channel) || !readVariableOnly(args, slot)) return false;
    // A channel that is not an open socket answers 0 without touching its reader.
    answer = isSocketChannel(channel) && readerHasData(*readerOf(fileChannels[channel]));
  }
  variable(slot).assign(1, answer ? '1' : '0');  // (a string literal here trips a false -Wrestrict of g++ 12)
  return true;
}

bool cmdIp(std::string_view args) {
  bool local = startsUpper(args, "LOCAL ");
  if (!local && !startsUpper(args, "REMOTO ")) return false;
  // Six characters are skipped for "LOCAL " and seven for "REMOTO ".
  args.remove_prefix(local ? 6 : 7);
  int channel, slot;
  if (!readChannel(args, channel) || !readVariable(args, slot)) return false;
  std::string address;
  int socket = fileChannels[channel].socketHandle;
  // A closed socket channel holds -1, so it fails here rather than querying an address.
  if (socket < 0 || !(local ? localAddress(socket, address) : remoteAddress(socket, address))) return false;
  variable(slot) = address;
  return true;
}

int socketChannelReadLine(FileChannel& c, std::string& line) {
  LineReader* reader = readerOf(c);
  // Returns 1 when the channel has no reader or no line arrives within the timeout.
  return reader && readLine(*reader, line, kLineTimeoutSeconds) ? 0 : 1;
}

int socketChannelWrite(FileChannel& c, const std::string& text, bool lineEnd) {
  return (lineEnd ? sendLine(c.socketHandle, text) : sendText(c.socketHandle, text)) ? 0 : 1;
}

void socketChannelClose(FileChannel& c) {
  freeLineReader(readerOf(c));
  c.lineReader = nullptr;
  closeConnection(c.socketHandle);
  c.socketHandle = -1;
  // Closing any socket channel, not just a TLS one, makes the next CONECTA use plain TCP unless it
  // asks for SSL again.
  tlsRequested = false;
}
