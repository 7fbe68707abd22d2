// Test certificates and `openssl s_server` runs (see tls_server.h).
#include "tls_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Arguments = std::vector<std::string>;

// What `openssl ca` needs to sign: a database, serial numbers, and the
// requests' own names and extensions copied into the certificates.
const char* const kCaConfig =
    "[ca]\ndefault_ca = test_ca\n"
    "[test_ca]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial.txt\ndefault_md = sha256\n"
    "policy = any_name\ncopy_extensions = copy\nunique_subject = no\n"
    "[any_name]\ncommonName = supplied\n";

// The subjectAltName given to "good", "expired" and "selfsigned".
const char* const kLocalNames = "subjectAltName=DNS:localhost,IP:127.0.0.1";

// In the child: the folder, the output file, no input, and the end of the
// test ends the program too.
[[noreturn]] void execIn(const std::string& folder, const std::string& output, const Arguments& arguments) {
  // The death signal survives execvp, so the openssl program gets SIGTERM when its parent ends.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // Opened before chdir, so a relative output path is taken from the caller's folder, not from
  // `folder`.
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  int none = open("/dev/null", O_RDONLY);
  if (chdir(folder.c_str()) != 0 || out < 0 || none < 0) _exit(127);
  // stdout and stderr share the log, so acceptedPort finds the ACCEPT line whichever stream
  // carries it.
  dup2(none, 0), dup2(out, 1), dup2(out, 2);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // execvp searches PATH for "openssl"; if it is not found, the child ends with 127.
  execvp(argv[0], argv.data());
  _exit(127);
}

// A failed fork returns -1; run checks pid > 0 and start's loop never runs, so both report
// failure.
pid_t spawn(const std::string& folder, const std::string& output, const Arguments& arguments) {
  pid_t pid = fork();
  if (pid == 0) execIn(folder, output, arguments);
  return pid;
}

bool run(const std::string& folder, const Arguments& arguments) {
  pid_t pid = spawn(folder, folder + "/openssl.log", arguments);
  int status = 0;
  // Success only on a normal exit with status 0; a program ended by a signal counts as failure.
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An unencrypted P-256 key written to name.key; the caller's arguments make it a self-signed
// certificate (-x509) or a request (-new).
Arguments newKey(const std::string& name) {
  return {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
          "-keyout", name + ".key"};
}

// Takes the list by value and returns the extended copy, so newKey's result can be extended in
// place.
Arguments with(Arguments arguments, const Arguments& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

bool makeAuthority(const std::string& folder) {
  // openssl ca reads and updates index.txt (empty at first) and serial.txt (starting at 01) as
  // each certificate is signed in turn.
  std::ofstream(folder + "/ca.cnf") << kCaConfig;
  std::ofstream(folder + "/index.txt");
  std::ofstream(folder + "/serial.txt") << "01\n";
  return run(folder, with(newKey("ca"), {"-x509", "-out", "ca.pem", "-days", "30", "-subj", "/CN=Fitagrav test CA",
                                         "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                         "keyUsage=critical,keyCertSign,cRLSign"}));
}

// A request for `host` with `names`, signed by the CA for the validity given.
bool makeSigned(const std::string& folder, const std::string& name, const std::string& host,
                const std::string& names, const Arguments& validity) {
  // The request is written to name.csr and then signed; && skips the signing when the request
  // fails.
  return run(folder, with(newKey(name), {"-new", "-out", name + ".csr", "-subj", "/CN=" + host, "-addext", names})) &&
         run(folder, with({"openssl", "ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile",
                           "ca.key", "-in", name + ".csr", "-out", name + ".pem"},
                          validity));
}

bool makeSelfSigned(const std::string& folder) {
  return run(folder, with(newKey("selfsigned"),
                          {"-x509", "-out", "selfsigned.pem", "-days", "30", "-subj", "/CN=localhost", "-addext",
                           kLocalNames}));
}

// The port from the server's "ACCEPT 127.0.0.1:<port>" line, once it listens.
int acceptedPort(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  const std::string mark = "ACCEPT 127.0.0.1:";
  while (std::getline(in, line))
    if (line.rfind(mark, 0) == 0) return std::atoi(line.c_str() + mark.size());
  return 0;
}

bool running(pid_t pid) {
  int status;
  // 0 means still running; otherwise the child is reaped by this call.
  return waitpid(pid, &status, WNOHANG) == 0;
}

}  // namespace

bool TestCertificates::make(const std::string& where) {
  folder = where;
  // `past` gives a validity that ended long ago, so "expired" fails any check of its dates.
  Arguments now = {"-days", "30"}, past = {"-startdate", "20200101000000Z", "-enddate", "20200201000000Z"};
  // The CA comes first because the other certificates are signed with ca.key; the first failing
  // step stops the chain.
  return makeAuthority(folder) && makeSigned(folder, "good", "localhost", kLocalNames, now) &&
         makeSigned(folder, "expired", "localhost", kLocalNames, past) &&
         makeSigned(folder, "otherhost", "otherhost.invalid", "subjectAltName=DNS:otherhost.invalid", now) &&
         makeSelfSigned(folder);
}

bool TlsTestServer::start(const TestCertificates& certificates, const std::string& name, const Arguments& options,
                          const std::string& folder) {
  // Counts every start in the process, so each server gets a fresh log (the second "good" server
  // writes s_server_good_2.log) and never reads an earlier server's ACCEPT line.
  static int started = 0;
  log = certificates.folder + "/s_server_" + name + "_" + std::to_string(++started) + ".log";
  // Port 0 lets the kernel pick a free port, which the server then reports on its ACCEPT line.
  Arguments arguments = {"openssl", "s_server", "-accept", "127.0.0.1:0", "-cert", certificates.certificate(name),
                         "-key", certificates.key(name)};
  pid = spawn(folder.empty() ? certificates.folder : folder, log, with(arguments, options));
  // At most 200 polls 50 ms apart, about 10 s.
  for (int wait = 0; pid > 0 && wait < 200; wait++) {
    if ((port = acceptedPort(log)) > 0) return true;
    if (!running(pid)) pid = -1;  // already waited for: nothing left to stop
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Reached on a timeout or when the server ended; stop does nothing when pid is already -1.
  stop();
  return false;
}

void TlsTestServer::stop(bool abruptly) {
  // Not started, or already reaped.
  if (pid <= 0) return;
  kill(pid, abruptly ? SIGKILL : SIGTERM);
  // The blocking wait reaps the server, and pid -1 makes a second stop, including the
  // destructor's, do nothing.
  waitpid(pid, nullptr, 0);
  pid = -1;
}
