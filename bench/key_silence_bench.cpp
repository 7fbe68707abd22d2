// Key to silence: rotela speaks a long text on a terminal with its sound
// going to the capture sink; at 50 random moments a key is typed (Ctrl+A,
// which the line reader that follows ignores, so nothing is echoed) and the
// time until the sink gets no more samples is measured.  Then Enter starts
// the text again.  With a voice kind (a TIPOSAPI value, e.g. 5) the text is
// said by that external synthesizer instead of the built-in voice.  ROTELA
// may be either build (rotela, rotela-anterior).
//
//   key_silence_bench ROTELA DATA_ROOT [KIND]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/helpers/pty_session.h"
#include "percentile.h"

namespace {

const char* const kScript =
    "@volta\r\n"
    "escreve \"O gravador espera a hora marcada, grava o programa inteiro e depois termina sozinho, "
    "sem que ninguem precise ficar olhando para a tela ou apertando teclas durante a noite inteira\"\r\n"
    "le $x\r\n"
    "desvia @volta\r\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: key_silence_bench ROTELA DATA_ROOT [KIND]\n");
    return 2;
  }
  char folder[] = "/tmp/key_silence_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  std::string dir = folder, output = dir + "/audio.raw", kind = argc == 4 ? argv[3] : "";
  std::ofstream(dir + "/fala.cmd", std::ios::binary) << kScript;
  // The system voices sound on an output of their own; Brisa on the wave output.
  std::string capture = kind.empty() || kind == "3" ? output : output + ".voice";
  // A drive c: of the bench's own over the data's, so that the settings can
  // lie in its Windows folder too, where the earlier build looks for them.
  char* absolute = realpath(argv[2], nullptr);
  std::string data = absolute ? absolute : argv[2], drive = dir + "/c";
  free(absolute);
  std::system(("mkdir -p " + dir + "/Ouvino " + drive + "/windows && ln -s " + data + "/lumio " + drive +
               "/lumio && ln -s " + data + "/windows/registry.ini " + drive + "/windows/registry.ini")
                  .c_str());
  if (!kind.empty())
    for (const std::string& ini : {dir + "/Ouvino/Ouvino.ini", drive + "/windows/Ouvino.ini"})
      std::ofstream(ini) << "[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=" << kind << "\n";
  PtySession s;
  std::vector<std::string> env = {"OUVINO_CONSOLE=terminal", "OUVINO_AUDIO=capture:" + output,
                                  "OUVINO_DRIVE_C=" + drive, "XDG_CONFIG_HOME=" + dir};
  if (!ptyStart(s, {argv[1], "fala.cmd"}, env, dir)) return 1;
  std::mt19937 random(20261211);
  std::uniform_int_distribution<int> moment(200, 3000);
  std::vector<double> cuts;
  size_t size = 0;
  for (int trial = 0; trial < 50; ++trial) {
    if (!captureWaitGrowth(s, capture, size, 10000)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    auto typed = PtyClock::now();
    ptyType(s, "\x01");
    PtyClock::time_point last;
    size = captureWaitQuiet(s, capture, 400, 10000, &last);
    cuts.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(last - typed).count()));
    ptyType(s, "\r");
  }
  ptyStop(s);
  std::system(("rm -rf " + dir).c_str());
  if (cuts.size() < 50) {
    std::fprintf(stderr, "key_silence_bench: the text stopped sounding after %zu keys\n", cuts.size());
    return 1;
  }
  std::string program = argv[1];
  program = program.substr(program.find_last_of('/') + 1);
  std::printf("%s: key to silence%s (%zu keys): p50 %.1f ms, p95 %.1f ms, max %.1f ms (goal p95 <= 50 ms)\n",
              program.c_str(), kind.empty() ? "" : (", TIPOSAPI " + kind).c_str(), cuts.size(), percentile(cuts, 0.5),
              percentile(cuts, 0.95), percentile(cuts, 1.0));
  return 0;
}
