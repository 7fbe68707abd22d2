// TCP over IPv6 and IPv4 as the socket module needs it: name resolution
// and connect (with the reason a connection was not made), listen, accept,
// send, receive, readability, addresses, close.  Sockets are plain
// descriptors; nothing here knows of channels or TLS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Why a connection was not made.
// NotStarted is the socket layer's own (a connection asked before its start).
enum class NetFailure { None, BadName, NotFound, Refused, Unreachable, TimedOut, Abandoned, NotStarted, Other };

// A connected socket to the host (a name, a dotted IPv4 address or an IPv6
// address, bare or in brackets), trying its addresses in the resolver's
// order; -1 with the reason otherwise.  While a connection is being made
// keepWaiting (when given) is called about every 10 ms; false gives it up.
int netConnect(const std::string& host, uint16_t port, NetFailure& why, bool (*keepWaiting)() = nullptr);
// A socket listening on every local address, IPv6 and IPv4, at the port; -1
// when none can be had.
int netListen(uint16_t port, int backlog);
// An accepted connection when one comes within timeoutMs; -1 otherwise (and
// `failed` set when the listener itself failed).
int netAccept(int listener, int timeoutMs, bool& failed);
// Whether data (or the end of the connection) can be read within timeoutMs.
bool netReadable(int socket, int timeoutMs);
// Bytes received or sent; 0 at the connection's end, -1 on an error.
long netRecv(int socket, void* buffer, size_t size);
long netSendBytes(int socket, const void* data, size_t length);
void netClose(int socket);
// Ends both ways of the connection, the descriptor left open: whatever
// waits on it (another thread's read) wakes up to its end.
void netShutdown(int socket);
// The addresses of the two ends: dotted for IPv4 (also an IPv4 peer of an
// IPv6 listener), the usual text form for IPv6.
bool netLocalAddress(int socket, std::string& text);
bool netPeerAddress(int socket, std::string& text);
