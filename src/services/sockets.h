// The socket module: TCP connections over IPv6 and IPv4 (client,
// one-connection server), sends, receives through the TLS channel when the socket is its,
// and the LineReader that reads a connection in pieces and lines without
// blocking the window.  Owns the layer's start count; every descriptor
// belongs to the caller that got it.
#pragma once

#include <cstdint>
#include <string>

// The secure layer on one socket at a time: while it is active, reads,
// writes and the close of its socket go through it.  The TLS channel, which
// sits above this module, gives its operations when it attaches.
struct SecureLayerOps {
  bool (*active)();
  int (*socket)();  // the socket it is on
  bool (*pending)();
  int (*read)(char* buffer, int size);
  int (*write)(const char* data, int length);
  void (*detach)();
  // Why its last handshake failed ("": no reason of its own), and
  // whether it was the server's silence.
  std::string (*failureText)();
  bool (*timedOut)();
};
void setSecureLayer(const SecureLayerOps* ops);

// The layer counts its starts as the Windows layer does: a connection made
// while it is not started fails.  netStop on a layer never started is harmless.
bool netStart();
void netStop();
bool netStarted();

// A connection to a name (at most 132 characters) or an address; socket or
// -1.  While it is being made (its TLS too) the window is served, and the
// waiter set decides whether to go on waiting; without one, a script's
// connection is given up after 30 s or at Escape.
int connectTcp(const std::string& host, int port);
// The waiter of the connections made from now on; null for the script's.
void setConnectWaiter(bool (*keepWaiting)());
// One turn of a wait for a connection: the window served, then the waiter
// asked; false gives the connection up.
bool connectionWaitTurn();
// Why the last connection (connectTcp, or connectTls to the same host) was
// not made, as a sentence: "não foi possível conectar a <host>: conexão
// recusada.", "a conexão segura com <host> falhou: ...".
std::string connectFailureMessage(const std::string& host);
// Tests: how long a script's connection is waited for (30 s by default).
void setConnectLimitMs(uint64_t milliseconds);
int listenTcp(int port);                             // socket or -1
// Waits for one connection in short slices that keep the window alive.
int acceptTcp(int listener);
// Closes the socket (and the TLS state when it is the TLS socket).
void closeConnection(int socket);
// Data waiting (in the TLS library or on the socket); pumps the console.
bool socketReadable(int socket);
bool sendText(int socket, const std::string& text);
bool sendLine(int socket, const std::string& text);  // text and CR LF
int netReceive(int socket, char* buffer, int size);
int netSend(int socket, const char* data, int length);
// The address of either end (dotted for IPv4); false when it cannot be had.
bool localAddress(int socket, std::string& address);
bool remoteAddress(int socket, std::string& address);

struct LineReader {
  int socket = -1;
  char buffer[4096];
  int position = 4096;
  int count = 0;
};
LineReader* newLineReader(int socket);
void freeLineReader(LineReader* reader);
bool readerHasData(LineReader& reader);
// Waits at most `milliseconds` for the reader's data, returning as soon as
// it comes; the console's messages are handled either way.
bool awaitReaderData(LineReader& reader, unsigned milliseconds);
// Whether a read would find data at once (held by the reader or the TLS
// library, or on the socket), without waiting and without the console's pump.
bool readerReady(LineReader& reader);
// Up to `size` bytes: those the reader holds, else one receive straight into
// `out`.  The count; 0 at the connection's end, -1 on an error.
int readerTake(LineReader& reader, char* out, int size);
// What the reader can give at once of the current line, appended to `line`
// (the line feed and a carriage return before it left out): 1 when the line
// is whole, 0 when more is to come, -1 at the connection's end or an error.
// Never waits.
int readLinePart(LineReader& reader, std::string& line);
// A line without its LF (and CR); false at a time-out (seconds, 0: none,
// counted in 100 ms pauses over the whole line) or the connection's end,
// the line holding what came.
bool readLine(LineReader& reader, std::string& line, int timeoutSeconds);
// Tests: how long a pause of the time-out counts (100 ms by default).
void setReadPauseMs(unsigned milliseconds);
