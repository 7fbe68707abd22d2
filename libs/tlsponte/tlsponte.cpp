// libtlsponte: the ten calls of tlsponte.h over OpenSSL.  Owns the client
// context, the one current connection and the error of its last read or
// write.  Must not close, or change the mode of, the caller's socket: it is
// reached through a socket BIO of our own that sends and receives without
// blocking and without SIGPIPE, and it outlives the connection (the program
// closes the socket before it calls desligassl).
#include "tlsponte.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kHandshakeLimitMs = 30000;

SSL_CTX* context = nullptr;
SSL* connection = nullptr;
int lastError = SSL_ERROR_NONE;

// ---- the socket BIO ------------------------------------------------------------

int socketOf(BIO* bio) { return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

int bioRead(BIO* bio, char* buffer, int size) {
  BIO_clear_retry_flags(bio);
  ssize_t n;
  while ((n = recv(socketOf(bio), buffer, static_cast<size_t>(size), MSG_DONTWAIT)) < 0 && errno == EINTR) {
  }
  if (n < 0 && wouldBlock()) BIO_set_retry_read(bio);
  return static_cast<int>(n);
}

// A peer that has gone is an error result, never a signal that ends the program.
int bioWrite(BIO* bio, const char* data, int length) {
  BIO_clear_retry_flags(bio);
  ssize_t n;
  while ((n = send(socketOf(bio), data, static_cast<size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL)) < 0 &&
         errno == EINTR) {
  }
  if (n < 0 && wouldBlock()) BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

// The end of the stream is not told to OpenSSL as such (BIO_CTRL_EOF stays
// 0): a peer that leaves without its close_notify then ends the connection
// with SYSCALL (5), as a reset does, instead of an error the program would
// report.
long bioControl(BIO* bio, int command, long, void* out) {
  if (command == BIO_CTRL_FLUSH) return 1;
  if (command != BIO_C_GET_FD) return 0;
  if (out) *static_cast<int*>(out) = socketOf(bio);
  return socketOf(bio);
}

BIO_METHOD* socketMethod() {
  static BIO_METHOD* method = nullptr;
  if (method) return method;
  method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "tlsponte socket");
  if (method && (!BIO_meth_set_read(method, bioRead) || !BIO_meth_set_write(method, bioWrite) ||
                 !BIO_meth_set_ctrl(method, bioControl))) {
    BIO_meth_free(method);
    method = nullptr;
  }
  return method;
}

BIO* socketBio(int socket) {
  BIO_METHOD* method = socketMethod();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (!bio) return nullptr;
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(socket)));
  BIO_set_init(bio, 1);
  return bio;
}

// ---- context and connection ----------------------------------------------------

bool verificationRefused() {
  const char* value = std::getenv(TLSPONTE_SEM_VERIFICACAO);
  return value && std::strcmp(value, "1") == 0;
}

bool configure(SSL_CTX* made) {
  SSL_CTX_set_verify(made, verificationRefused() ? SSL_VERIFY_NONE : SSL_VERIFY_PEER, nullptr);
  return SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION) == 1 && SSL_CTX_set_default_verify_paths(made) == 1;
}

// The library writes nothing on the socket here: it may already be closed,
// and its number given to something else.
void dropConnection() {
  SSL_free(connection);
  connection = nullptr;
}

bool isAddress(const char* host) {
  unsigned char address[sizeof(in6_addr)];
  return inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1;
}

// An address is checked against the certificate's addresses and is not sent
// as SNI, which carries names only.
bool expectPeer(SSL* ssl, const char* host) {
  if (isAddress(host)) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) == 1;
  SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return SSL_set_tlsext_host_name(ssl, host) == 1 && SSL_set1_host(ssl, host) == 1;
}

// ---- the handshake ---------------------------------------------------------------

int handshakeLimitMs() {
  const char* value = std::getenv(TLSPONTE_LIMITE_MS);
  int limit = value ? std::atoi(value) : 0;
  return limit > 0 ? limit : kHandshakeLimitMs;
}

long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits until the socket can go on with what the handshake wants.
bool awaitSocket(int wanted, long long deadline) {
  pollfd slot{SSL_get_fd(connection), static_cast<short>(wanted == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
  for (;;) {
    long long left = deadline - nowMs();
    if (left <= 0) return false;
    int ready = poll(&slot, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// A refusal by the checks of the certificate is told apart from the
// protocol's own errors.
int failureOf(int error) {
  if (error != SSL_ERROR_SSL) return TLSPONTE_FALHA_FECHADA;
  return SSL_get_verify_result(connection) != X509_V_OK ? TLSPONTE_FALHA_CERTIFICADO : TLSPONTE_FALHA_PROTOCOLO;
}

// 0 once the handshake is over, else why it failed.
int handshake() {
  long long deadline = nowMs() + handshakeLimitMs();
  for (;;) {
    ERR_clear_error();
    int result = SSL_connect(connection);
    if (result == 1) return 0;
    int wanted = SSL_get_error(connection, result);
    if (wanted != SSL_ERROR_WANT_READ && wanted != SSL_ERROR_WANT_WRITE) return failureOf(wanted);
    if (!awaitSocket(wanted, deadline)) return TLSPONTE_FALHA_PRAZO;
  }
}

// ---- reads and writes ---------------------------------------------------------

// A count (never below 0) and the code obtemerrossl answers for it.
template <class Call>
int transfer(Call call) {
  if (!connection) {
    lastError = SSL_ERROR_SSL;
    return 0;
  }
  ERR_clear_error();
  int result = call();
  lastError = result > 0 ? SSL_ERROR_NONE : SSL_get_error(connection, result);
  return result > 0 ? result : 0;
}

}  // namespace

extern "C" {

int inicializassl(void) { return OPENSSL_init_ssl(0, nullptr) == 1 ? 1 : 0; }

// Every call makes a new context from the environment of that moment;
// connections already made keep the one they were made with.
int criacontextossl(void) {
  SSL_CTX* made = SSL_CTX_new(TLS_client_method());
  if (!made || !configure(made)) {
    SSL_CTX_free(made);
    return 0;
  }
  SSL_CTX_free(context);
  context = made;
  return 1;
}

// A new connection replaces the current one.
int criasocketssl(const char* host) {
  dropConnection();
  lastError = SSL_ERROR_NONE;
  if (!context || !host || !*host) return 0;
  connection = SSL_new(context);
  if (connection && expectPeer(connection, host)) return 1;
  dropConnection();
  return 0;
}

int conectassl(int socket) {
  BIO* bio = connection && socket >= 0 ? socketBio(socket) : nullptr;
  if (!bio) return 0;
  SSL_set_bio(connection, bio, bio);
  SSL_set_connect_state(connection);
  return 1;
}

// A failed handshake leaves no connection behind, and its reason for
// obtemerrossl.
int tentaconectar(void) {
  if (!connection || SSL_get_fd(connection) < 0) return lastError = TLSPONTE_FALHA_SEM_CONEXAO, 0;
  lastError = handshake();
  if (lastError == 0) return 1;
  dropConnection();
  return 0;
}

int lessl(void* buffer, int size) {
  if (!buffer || size <= 0) return lastError = SSL_ERROR_NONE, 0;
  return transfer([&] { return SSL_read(connection, buffer, size); });
}

int escrevessl(const void* data, int length) {
  if (!data || length <= 0) return lastError = SSL_ERROR_NONE, 0;
  return transfer([&] { return SSL_write(connection, data, length); });
}

int obtemerrossl(void) { return lastError; }

int temdadossl(void) { return connection && SSL_pending(connection) > 0 ? 1 : 0; }

int desligassl(void) {
  dropConnection();
  lastError = SSL_ERROR_NONE;
  return 1;
}

}  // extern "C"
