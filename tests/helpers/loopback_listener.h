// A listening TCP socket of the tests on an ephemeral port of 127.0.0.1 (or ::1),
// for the scripted servers that the network tests start.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

// The socket (-1 when none could be made) and, in `port`, the port it got.
inline int listenOnLoopback(int& port, int backlog = 4) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            listen(listener, backlog) == 0 && getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == 0;
  port = ok ? ntohs(a.sin_port) : 0;
  return ok ? listener : -1;
}

// The same on ::1; -1 where the system has no IPv6.
inline int listenOnLoopback6(int& port, int backlog = 4) {
  int listener = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  socklen_t length = sizeof a;
  bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            listen(listener, backlog) == 0 && getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) == 0;
  port = ok ? ntohs(a.sin6_port) : 0;
  return ok ? listener : -1;
}
