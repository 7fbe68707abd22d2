// TCP over IPv4 on POSIX sockets.  Owns nothing; descriptors are the
// caller's.  Sends never raise SIGPIPE: a closed peer is an error result.
#include "platform/net.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/codepage.h"

namespace {

// The address is taken already in network order; only the port is converted.
sockaddr_in addressOf(uint32_t address, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = address;
  a.sin_port = htons(port);
  return a;
}

// poll is retried with the full timeout after a signal; true when it reports anything, which on a
// socket can also be an error or hangup, and false on a timeout or error.
bool waitFor(int socket, short events, int timeoutMs) {
  pollfd p{socket, events, 0};
  int ready;
  while ((ready = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

// result is the return of getsockname or getpeername; anything but IPv4 fails.
bool dotted(sockaddr_in& a, int result, std::string& text) {
  if (result != 0 || a.sin_family != AF_INET) return false;
  char buffer[INET_ADDRSTRLEN];
  if (!inet_ntop(AF_INET, &a.sin_addr, buffer, sizeof buffer)) return false;
  text = buffer;
  return true;
}

}  // namespace

uint32_t netResolveIPv4(const std::string& host) {
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  // The name is converted from ANSI to UTF-8 before the lookup; an empty name or a failed lookup
  // gives 0.
  if (host.empty() || getaddrinfo(ansiToUtf8(host).c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
  uint32_t address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return address;
}

int netConnect(uint32_t address, uint16_t port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s < 0) return -1;
  sockaddr_in local = addressOf(INADDR_ANY, 0), remote = addressOf(address, port);
  // Port 0 on any local address lets the system pick the local end; the connect then blocks until
  // it is made or fails.
  if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int netListen(uint16_t port, int backlog) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s < 0) return -1;
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // a port just freed can serve again
  sockaddr_in any = addressOf(INADDR_ANY, port);
  if (bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || listen(s, backlog) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// A signal or a timeout gives -1 with failed left false; an error on the listener itself sets it.
int netAccept(int listener, int timeoutMs, bool& failed) {
  failed = false;
  pollfd p{listener, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) return -1;
  if (ready < 0 || (p.revents & (POLLERR | POLLNVAL))) return failed = true, -1;
  if (ready == 0) return -1;
  int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  // A connection that vanished before it was accepted, or a signal, counts as no connection, not
  // as a failed listener.
  failed = connection < 0 && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED;
  return connection;
}

bool netReadable(int socket, int timeoutMs) { return waitFor(socket, POLLIN, timeoutMs); }

// Retried after a signal, so -1 means a real error.
long netRecv(int socket, void* buffer, size_t size) {
  ssize_t n;
  while ((n = recv(socket, buffer, size, 0)) < 0 && errno == EINTR) {
  }
  return n;
}

long netSendBytes(int socket, const void* data, size_t length) {
  ssize_t n;
  // MSG_NOSIGNAL makes a closed peer an error result; a partial send returns the bytes it took.
  while ((n = send(socket, data, length, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return n;
}

void netClose(int socket) {
  // A negative descriptor is ignored, so an unopened socket can be closed.
  if (socket >= 0) close(socket);
}

bool netLocalAddress(int socket, std::string& text) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  return dotted(a, getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length), text);
}

bool netPeerAddress(int socket, std::string& text) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  return dotted(a, getpeername(socket, reinterpret_cast<sockaddr*>(&a), &length), text);
}
