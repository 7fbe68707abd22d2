// The TLS channel: the library started once (with the configuration's choice
// about certificate checking), TLS attached to one connected socket at a
// time, reads and writes with their retry rules, and the end of the TLS
// state when that socket closes.  Owns the channel's state and the table of
// the library's calls; must not touch sockets other than the one it was
// given to attach, which it shuts down only when the wait for the handshake
// is given up and closes only when the handshake fails.
#include "services/tls_channel.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "console/console.h"
#include "base/text.h"
#include "platform/net/net.h"
#include "services/sockets.h"
#include "base/config.h"
#include "tlsponte.h"

namespace {

// obtemerrossl's codes that the channel tells apart.
constexpr int kNoError = 0;
constexpr int kWantRead = 2;
constexpr int kWantWrite = 3;
constexpr int kAbruptEnd = 5;
constexpr int kCleanEnd = 6;
constexpr unsigned kRetryPauseMs = 100;
constexpr int kGivenUp = -1;  // the wait for the handshake was given up
constexpr int kUnknown = -2;  // the library said no reason
constexpr auto kTurn = std::chrono::milliseconds(10);

const TlsLibrary kLinkedLibrary = {inicializassl, criacontextossl, criasocketssl, conectassl, tentaconectar,
                                   lessl,         escrevessl,      obtemerrossl,  temdadossl, desligassl};

TlsLibrary library = kLinkedLibrary;
bool initialized = false;
int attachedSocket = 0;
bool active = false;
int handshakeFailure = 0;  // why the last handshake failed (the library's code), 0 when it did not

// A yes/no value of the configuration: its first character, "S" for yes.
bool checkingRefused() {
  std::string value = readConfigValue("ROTELA", "SSLSEMVERIFICACAO");
  return !value.empty() && (value[0] == 'S' || value[0] == 's');
}

// The library reads the choice when it makes its context; only the
// configuration makes it, and no later context nor child program inherits it.
void startLibrary() {
  if (checkingRefused())
    setenv(TLSPONTE_SEM_VERIFICACAO, "1", 1);
  else
    unsetenv(TLSPONTE_SEM_VERIFICACAO);
  library.inicializassl();
  library.criacontextossl();
  unsetenv(TLSPONTE_SEM_VERIFICACAO);
}

void reportError(int code) { writeTextToConsole("Erro SSL: " + std::to_string(code) + "\r\n"); }

// One library call repeated by the rules: after `again` pause and repeat,
// after `last` pause and answer the count; the ends answer -1 silently and
// other codes too unless `report`.
template <class Call>
int withRetries(Call call, int again, int last, bool report) {
  for (;;) {
    int count = call();
    int code = library.obtemerrossl();
    if (code == kNoError) return count;
    if (code != again && code != last) {
      if (report && code != kAbruptEnd && code != kCleanEnd) reportError(code);
      return -1;
    }
    delayMs(kRetryPauseMs);
    if (code == last) return count;
  }
}

// The library's handshake blocks until it ends, so it runs on a thread of
// its own while this one keeps the window and the keys served and asks
// the connection's waiter; a waiter that gives up ends the handshake by
// shutting the socket down under it, which the library meets at once.
// Nothing else calls the library meanwhile.
int handshakeServed(int socket) {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  int result = 0, failure = 0;
  std::thread worker([&] {
    int made = library.tentaconectar();
    int why = made > 0 ? 0 : library.obtemerrossl();
    std::lock_guard<std::mutex> hold(lock);
    result = made, failure = why, done = true;
    ended.notify_one();
  });
  bool givenUp = false;
  std::unique_lock<std::mutex> hold(lock);
  while (!ended.wait_for(hold, kTurn, [&] { return done; })) {
    hold.unlock();
    if (!givenUp && !connectionWaitTurn()) {
      netShutdown(socket);
      givenUp = true;
    }
    hold.lock();
  }
  hold.unlock();
  worker.join();
  if (givenUp) handshakeFailure = kGivenUp;
  else if (result <= 0) handshakeFailure = failure != 0 ? failure : kUnknown;
  return givenUp ? 0 : result;
}

}  // namespace

bool tlsInit() {
  if (!initialized) {
    initialized = true;
    startLibrary();
  }
  return true;
}

// Socket 0 is a socket like any other here: a TCP connection that did not
// get its TLS is never handed out as if it had.
int connectTls(const std::string& host, int port) {
  tlsInit();
  handshakeFailure = 0;
  int socket = connectTcp(host, port);
  if (socket >= 0 && !tlsAttach(socket, host)) {
    closeConnection(socket);
    return -1;
  }
  return socket;
}

bool tlsAttach(int socket, const std::string& host) {
  static const SecureLayerOps layer = {tlsActive, tlsSocket, tlsPending, tlsRead, tlsWrite, tlsDetach,
                                      tlsFailureText, tlsTimedOut};
  setSecureLayer(&layer);
  library.criasocketssl(host.c_str());
  library.conectassl(socket);
  bool made = handshakeServed(socket) > 0;
  if (made) attachedSocket = socket;
  active = made;
  return made;
}

void tlsDetach() {
  library.desligassl();
  attachedSocket = 0;
  active = false;
}

int tlsRead(char* buffer, int size) {
  return withRetries([&] { return library.lessl(buffer, size); }, kWantRead, kWantWrite, true);
}

int tlsWrite(const char* data, int length) {
  return withRetries([&] { return library.escrevessl(data, length); }, kWantWrite, kWantRead, false);
}

std::string tlsFailureText() {
  switch (handshakeFailure) {
    case 0: case kGivenUp: case TLSPONTE_FALHA_PRAZO: return "";
    case TLSPONTE_FALHA_CERTIFICADO: return ansi("o certificado do servidor não foi aceito");
    case TLSPONTE_FALHA_PROTOCOLO: return ansi("o servidor não fala TLS 1.2 ou mais novo");
    case TLSPONTE_FALHA_FECHADA: return ansi("o servidor fechou a conexão");
    default: return "erro de TLS";
  }
}

bool tlsTimedOut() { return handshakeFailure == TLSPONTE_FALHA_PRAZO; }

bool tlsPending() { return active && library.temdadossl() != 0; }
bool tlsActive() { return active; }
int tlsSocket() { return attachedSocket; }

void tlsUseLibrary(const TlsLibrary* replacement) { library = replacement ? *replacement : kLinkedLibrary; }

void tlsRestart() {
  initialized = active = false;
  attachedSocket = 0;
}
