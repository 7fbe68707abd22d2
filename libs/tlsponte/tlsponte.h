// The TLS library the program links at load time: ten calls with the C
// calling convention over one current TLS connection on a socket the
// program has already connected.  The socket stays the caller's: the
// library never closes it nor changes its mode, and its reads and writes
// never block (2 and 3 below say when to try again).
//
// The client context (criacontextossl) asks for TLS 1.2 at least and checks
// the server's certificate chain against the system's CA store and its name
// against the host given to criasocketssl (sent as SNI too).  The store is
// OpenSSL's default one, so the standard variables SSL_CERT_FILE and
// SSL_CERT_DIR replace it; checking stays on.
//
// Checking is off only when the variable below is "1" while criacontextossl
// makes the context.  The program sets it for that one call from the key
// SSLSEMVERIFICACAO of section ROTELA of Ouvino.ini and clears it afterwards.
//
// tentaconectar gives up after 30 seconds without the handshake's end (the
// variable TLSPONTE_LIMITE_MS, in milliseconds, sets another: the tests
// shorten it).  After a handshake that failed, obtemerrossl tells why, in
// one of the TLSPONTE_FALHA codes below (a later lessl or escrevessl sets
// it anew).
#pragma once

#define TLSPONTE_SEM_VERIFICACAO "TLSPONTE_SEM_VERIFICACAO"
#define TLSPONTE_LIMITE_MS "TLSPONTE_LIMITE_MS"

#define TLSPONTE_FALHA_CERTIFICADO 20  // the server's certificate was not accepted
#define TLSPONTE_FALHA_PROTOCOLO 21    // no TLS 1.2 or newer in common, or no TLS at all
#define TLSPONTE_FALHA_FECHADA 22      // the server closed or reset the connection
#define TLSPONTE_FALHA_PRAZO 23        // the handshake did not end within the limit
#define TLSPONTE_FALHA_SEM_CONEXAO 24  // no connection to shake hands on (criasocketssl, conectassl)

#ifdef __cplusplus
extern "C" {
#endif

#define TLSPONTE_EXPORT __attribute__((visibility("default")))

TLSPONTE_EXPORT int inicializassl(void);
TLSPONTE_EXPORT int criacontextossl(void);
TLSPONTE_EXPORT int criasocketssl(const char* host);
TLSPONTE_EXPORT int conectassl(int socket);
// Greater than 0 when the handshake succeeded.
TLSPONTE_EXPORT int tentaconectar(void);
// Bytes placed in the buffer / written.
TLSPONTE_EXPORT int lessl(void* buffer, int size);
TLSPONTE_EXPORT int escrevessl(const void* data, int length);
// The error of the last lessl or escrevessl: 0 none, 2 and 3 try again
// (want read, want write), 5 and 6 the connection's end, others an error.
TLSPONTE_EXPORT int obtemerrossl(void);
// Not 0 when received data waits in the library.
TLSPONTE_EXPORT int temdadossl(void);
TLSPONTE_EXPORT int desligassl(void);

#ifdef __cplusplus
}
#endif
