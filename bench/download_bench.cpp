// Download speed: a Rotela script fetching a 100 MB file with TRAZDAREDE
// (the `rotela` program, headless console, no sound) against `curl -s -o`
// fetching the same file, from a server of this program on 127.0.0.1.
// Whole processes, alternated (the order swapped every round), after one
// unmeasured run of each; prints the median CPU time (user + system, from
// wait4) and wall time of both and their ratios, and checks that every
// downloaded file is byte-identical to the source.
//
//   download_bench path/to/rotela [runs=7] [megabytes=100]
//
// The server answers every request with the whole file (HTTP/1.0, a
// Content-Length, sendfile from the page cache), one connection at a time,
// on a thread of its own; it does not count in the CPU figures, and it is
// not the bottleneck: curl, the anchor, runs at several hundred MB/s from it.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "percentile.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double cpu = 0, wall = 0;
  bool ok = false;
};

// A file whose bytes do not repeat in any short period.
bool makeSource(const std::string& path, size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> chunk(1 << 20);
  uint64_t state = 88172645463325252ull;
  for (size_t done = 0; done < size && out; done += chunk.size()) {
    for (char& c : chunk) {
      state ^= state << 13, state ^= state >> 7, state ^= state << 17;
      c = char(state >> 24);
    }
    out.write(chunk.data(), std::streamsize(std::min(chunk.size(), size - done)));
  }
  return bool(out);
}

void serveOne(int connection, int file, size_t size) {
  std::string request;
  char buffer[1024];
  while (request.find("\r\n\r\n") == std::string::npos) {
    long n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, size_t(n));
  }
  std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
  if (send(connection, head.data(), head.size(), MSG_NOSIGNAL) != long(head.size())) return;
  off_t offset = 0;
  while (size_t(offset) < size && sendfile(connection, file, &offset, size - size_t(offset)) > 0) {
  }
}

// Serves the file until the listener is shut down.
void serve(int listener, const std::string& path, size_t size) {
  int file = open(path.c_str(), O_RDONLY);
  for (int connection; (connection = accept(listener, nullptr, nullptr)) >= 0; close(connection))
    serveOne(connection, file, size);
  close(file);
}

int listenOnLoopback(int& port) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener, 4) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return -1;
  port = ntohs(address.sin_port);
  return listener;
}

// The program in `folder`, its output thrown away; CPU and wall time of it alone.
Run runProcess(const std::vector<std::string>& argv, const std::string& folder) {
  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0), dup2(null, 1), dup2(null, 2);
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("OUVINO_CONSOLE", "headless", 1);
    setenv("OUVINO_AUDIO", "none", 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  Run run;
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.wall = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

bool sameBytes(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), std::streamsize(p.size()));
    y.read(q.data(), std::streamsize(q.size()));
    if (x.gcount() != y.gcount() || memcmp(p.data(), q.data(), size_t(x.gcount())) != 0) return false;
  }
  return x.eof() && y.eof();
}

// One download; the output checked against the source, then removed.
Run download(const std::vector<std::string>& argv, const std::string& folder, const std::string& output,
             const std::string& source) {
  unlink(output.c_str());
  Run run = runProcess(argv, folder);
  run.ok = run.ok && sameBytes(output, source);
  unlink(output.c_str());
  return run;
}

std::vector<double> column(const std::vector<Run>& runs, double Run::*field) {
  std::vector<double> values;
  for (const Run& run : runs) values.push_back(run.*field);
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: download_bench path/to/rotela [runs=7] [megabytes=100]\n");
    return 2;
  }
  char* rotelaPath = realpath(argv[1], nullptr);
  int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  size_t size = size_t(argc > 3 ? std::atoi(argv[3]) : 100) << 20;
  char folderTemplate[] = "/tmp/download_bench.XXXXXX";
  if (!rotelaPath || runs < 1 || !mkdtemp(folderTemplate)) return 2;
  const std::string folder = folderTemplate, source = folder + "/fonte.bin";
  if (!makeSource(source, size)) return 2;
  int port = 0, listener = listenOnLoopback(port);
  if (listener < 0) return 2;
  std::thread server(serve, listener, source, size);

  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/fonte.bin";
  std::ofstream(folder + "/baixa.cmd") << "trazdarede \"" << address << "\" \"rotela.bin\" 0 \"\" \"\" $r\n"
                                       << "se $r == \"1\" falhou\ntermina mudo\n";
  const std::vector<std::string> rotela = {rotelaPath, folder + "/baixa.cmd"};
  const std::vector<std::string> curl = {"curl", "-s", "-o", folder + "/curl.bin", address};
  std::vector<Run> ours, theirs;
  bool identical = true;
  download(rotela, folder, folder + "/rotela.bin", source);  // warm-up: page cache, libraries
  download(curl, folder, folder + "/curl.bin", source);
  for (int round = 0; round < runs; ++round) {
    bool curlFirst = round % 2 == 1;
    if (curlFirst) theirs.push_back(download(curl, folder, folder + "/curl.bin", source));
    ours.push_back(download(rotela, folder, folder + "/rotela.bin", source));
    if (!curlFirst) theirs.push_back(download(curl, folder, folder + "/curl.bin", source));
    identical = identical && ours.back().ok && theirs.back().ok;
  }
  shutdown(listener, SHUT_RDWR);
  server.join();
  close(listener);
  unlink(source.c_str());
  unlink((folder + "/baixa.cmd").c_str());
  rmdir(folder.c_str());

  double cpu = percentile(column(ours, &Run::cpu), 0.5), wall = percentile(column(ours, &Run::wall), 0.5);
  double curlCpu = percentile(column(theirs, &Run::cpu), 0.5), curlWall = percentile(column(theirs, &Run::wall), 0.5);
  double megabytes = double(size) / 1048576;
  std::printf("download of %.0f MB from 127.0.0.1, %d alternated runs each, medians\n", megabytes, runs);
  std::printf("%-8s %9s %9s %10s\n", "", "cpu s", "wall s", "MB/s");
  std::printf("%-8s %9.3f %9.3f %10.0f\n", "rotela", cpu, wall, megabytes / wall);
  std::printf("%-8s %9.3f %9.3f %10.0f\n", "curl", curlCpu, curlWall, megabytes / curlWall);
  std::printf("%-8s %8.2fx %8.2fx\n", "ratio", cpu / curlCpu, wall / curlWall);
  std::printf("every output byte-identical to the source: %s\n", identical ? "yes" : "NO");
  return identical ? 0 : 1;
}
