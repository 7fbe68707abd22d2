// TCP over IPv6 and IPv4 on POSIX sockets.  Owns nothing; descriptors are the
// caller's.  Sends never raise SIGPIPE: a closed peer is an error result.
#include "platform/net/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/codepage.h"

namespace {

bool waitFor(int socket, short events, int timeoutMs) {
  pollfd p{socket, events, 0};
  int ready;
  while ((ready = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  return ready > 0;
}

// An IPv4 address met through an IPv6 socket reads as the IPv4 address it is.
bool addressText(const sockaddr_storage& a, int result, std::string& text) {
  char buffer[INET6_ADDRSTRLEN];
  const char* made = nullptr;
  if (result != 0) return false;
  if (a.ss_family == AF_INET) {
    made = inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, buffer, sizeof buffer);
  } else if (a.ss_family == AF_INET6) {
    const in6_addr& six = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    made = IN6_IS_ADDR_V4MAPPED(&six) ? inet_ntop(AF_INET, six.s6_addr + 12, buffer, sizeof buffer)
                                      : inet_ntop(AF_INET6, &six, buffer, sizeof buffer);
  }
  if (made) text = buffer;
  return made != nullptr;
}

NetFailure failureOf(int error) {
  if (error == ECONNREFUSED) return NetFailure::Refused;
  if (error == ETIMEDOUT) return NetFailure::TimedOut;
  if (error == ENETUNREACH || error == EHOSTUNREACH || error == EADDRNOTAVAIL || error == EAFNOSUPPORT)
    return NetFailure::Unreachable;
  return NetFailure::Other;
}

// "[::1]" names the address "::1", as it is written inside web addresses.
std::string bareHost(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

// The connection's outcome once it is made or has failed, the waiter asked
// in between; 0 when made, else the error.
int awaitConnection(int s, bool (*keepWaiting)()) {
  for (;;) {
    if (waitFor(s, POLLOUT, keepWaiting ? 10 : -1)) break;
    if (keepWaiting && !keepWaiting()) return -1;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  return error;
}

// Made without blocking, so that the wait is the waiter's; the socket is
// handed out blocking, as every other use of it expects.
int connectOne(const addrinfo& a, NetFailure& why, bool (*keepWaiting)()) {
  int s = socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
  if (s < 0) return why = failureOf(errno), -1;
  int error = connect(s, a.ai_addr, a.ai_addrlen) == 0 ? 0 : errno;
  if (error == EINPROGRESS || error == EINTR) error = awaitConnection(s, keepWaiting);
  if (error == 0 && fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK) == 0) return s;
  why = error < 0 ? NetFailure::Abandoned : failureOf(error ? error : errno);
  close(s);
  return -1;
}

}  // namespace

int netConnect(const std::string& host, uint16_t port, NetFailure& why, bool (*keepWaiting)()) {
  why = NetFailure::BadName;
  std::string name = bareHost(ansiToUtf8(host));
  if (name.empty() || name.find('\0') != std::string::npos) return -1;
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  int resolved = getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (resolved != 0 || !found) {
    why = resolved == EAI_SYSTEM || resolved == EAI_AGAIN ? NetFailure::Other : NetFailure::NotFound;
    return -1;
  }
  int s = -1;
  for (const addrinfo* a = found; a && s < 0 && why != NetFailure::Abandoned; a = a->ai_next)
    s = connectOne(*a, why, keepWaiting);
  freeaddrinfo(found);
  if (s >= 0) why = NetFailure::None;
  return s;
}

// Both families on one socket where the system has IPv6; IPv4 alone where not.
int netListen(uint16_t port, int backlog) {
  int s = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  sockaddr_storage any{};
  socklen_t length;
  if (s >= 0) {
    int no = 0;
    setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    auto& six = reinterpret_cast<sockaddr_in6&>(any);
    six.sin6_family = AF_INET6;
    six.sin6_addr = in6addr_any;
    six.sin6_port = htons(port);
    length = sizeof six;
  } else {
    s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    auto& four = reinterpret_cast<sockaddr_in&>(any);
    four.sin_family = AF_INET;
    four.sin_addr.s_addr = htonl(INADDR_ANY);
    four.sin_port = htons(port);
    length = sizeof four;
  }
  if (s < 0) return -1;
  int yes = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);  // a port just freed can serve again
  if (bind(s, reinterpret_cast<sockaddr*>(&any), length) != 0 || listen(s, backlog) != 0) {
    close(s);
    return -1;
  }
  return s;
}

int netAccept(int listener, int timeoutMs, bool& failed) {
  failed = false;
  pollfd p{listener, POLLIN, 0};
  int ready = poll(&p, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) return -1;
  if (ready < 0 || (p.revents & (POLLERR | POLLNVAL))) return failed = true, -1;
  if (ready == 0) return -1;
  int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  failed = connection < 0 && errno != EINTR && errno != EAGAIN && errno != ECONNABORTED;
  return connection;
}

bool netReadable(int socket, int timeoutMs) { return waitFor(socket, POLLIN, timeoutMs); }

long netRecv(int socket, void* buffer, size_t size) {
  ssize_t n;
  while ((n = recv(socket, buffer, size, 0)) < 0 && errno == EINTR) {
  }
  return n;
}

long netSendBytes(int socket, const void* data, size_t length) {
  ssize_t n;
  while ((n = send(socket, data, length, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return n;
}

void netClose(int socket) {
  if (socket >= 0) close(socket);
}

void netShutdown(int socket) {
  if (socket >= 0) shutdown(socket, SHUT_RDWR);
}

bool netLocalAddress(int socket, std::string& text) {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  return addressText(a, getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length), text);
}

bool netPeerAddress(int socket, std::string& text) {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  return addressText(a, getpeername(socket, reinterpret_cast<sockaddr*>(&a), &length), text);
}
