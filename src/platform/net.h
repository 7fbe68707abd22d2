// TCP over IPv4 as the socket module needs it: name resolution, connect,
// listen, accept, send, receive, readability, addresses, close.  Sockets
// are plain descriptors; nothing here knows of channels or TLS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The first IPv4 address of a host name or dotted address, network order;
// 0 when there is none.
uint32_t netResolveIPv4(const std::string& host);
// A connected socket to the address and port, or -1 (a half-made socket is closed).
int netConnect(uint32_t address, uint16_t port);
// A socket listening on every local address at the port, or -1.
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
// Dotted IPv4 addresses of the two ends.
bool netLocalAddress(int socket, std::string& dotted);
bool netPeerAddress(int socket, std::string& dotted);
