// Certificates and TLS servers for the tests, made with the openssl program:
// a test CA, server certificates signed by it, a self-signed one, and
// `openssl s_server` on an ephemeral port of 127.0.0.1 with any of them.
// The library trusts the CA when the test points SSL_CERT_FILE at ca().
// Owns the folder it is given and the servers it starts.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// The certificates made, by name (name.pem and name.key in the folder):
//   "good"       localhost and 127.0.0.1, signed by the CA, valid now
//   "expired"    the same names, signed by the CA, valid only in January 2020
//   "otherhost"  otherhost.invalid, signed by the CA, valid now
//   "selfsigned" localhost and 127.0.0.1, signed by itself, valid now
struct TestCertificates {
  std::string folder;
  // Makes the CA and the certificates in `where` (which must exist);
  // false when any openssl step fails.
  bool make(const std::string& where);
  std::string ca() const { return folder + "/ca.pem"; }
  std::string certificate(const std::string& name) const { return folder + "/" + name + ".pem"; }
  std::string key(const std::string& name) const { return folder + "/" + name + ".key"; }
};

// `openssl s_server` with one certificate.  The default mode, "-rev",
// answers every line reversed (and closes on a line "CLOSE"); "-WWW" serves
// the files of `folder`; `options` may add protocol choices too.
struct TlsTestServer {
  pid_t pid = -1;
  int port = 0;
  std::string log;  // the server's output file
  bool start(const TestCertificates& certificates, const std::string& name,
             const std::vector<std::string>& options = {"-rev"}, const std::string& folder = "");
  // SIGKILL when `abruptly`, so the server's connections end without TLS's
  // own close.
  void stop(bool abruptly = false);
  ~TlsTestServer() { stop(); }
};
