// The TLS channel: the TLS library started once, attached to one connected
// socket at a time, its reads and writes with their retry rules, and its
// end when that socket closes.  Owns the channel's state (started, the TLS
// socket, active); the library keeps the connection itself.
#pragma once

#include <string>

bool tlsInit();
// A TCP connection with TLS on it; -1 when either fails (the socket is closed).
int connectTls(const std::string& host, int port);
// The handshake runs while the window is served and the connection's
// waiter (see connectTcp) is asked; it fails when the waiter gives up.
bool tlsAttach(int socket, const std::string& host);
// Why the last handshake failed, as a phrase ("o certificado do servidor
// não foi aceito"); empty when it did not, when it ran out of time
// (tlsTimedOut) or when its wait was given up.
std::string tlsFailureText();
bool tlsTimedOut();
void tlsDetach();
int tlsRead(char* buffer, int size);          // count, or -1
int tlsWrite(const char* data, int length);   // count, or -1
bool tlsPending();
bool tlsActive();
int tlsSocket();  // 0 when none

// The library's calls, replaceable by tests (null restores the library's).
struct TlsLibrary {
  int (*inicializassl)();
  int (*criacontextossl)();
  int (*criasocketssl)(const char* host);
  int (*conectassl)(int socket);
  int (*tentaconectar)();
  int (*lessl)(void* buffer, int size);
  int (*escrevessl)(const void* data, int length);
  int (*obtemerrossl)();
  int (*temdadossl)();
  int (*desligassl)();
};
void tlsUseLibrary(const TlsLibrary* library);
// Tests: the channel as at start-up, so that the next tlsInit starts the
// library again and reads the configuration again.
void tlsRestart();
