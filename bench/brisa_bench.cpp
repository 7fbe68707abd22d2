// The Portuguese engine's speed: (1) the real-time factor of a 110-word
// paragraph, text to samples written to a file, next to espeak-ng's own
// (pt-br, samples to a callback) in the same run; (2) time to first audio
// for the recorder's first question, from brisaSpeak to the first sounding
// sample at the capture sink.
//
//   brisa_bench VOICE_FOLDER     (the folder of br4 and the portug.* files)
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "console/backend.h"
#include "platform/codepage.h"
#include "platform/terminal_input.h"
#include "tts/brisa.h"
#include "tts/mbrola_driver.h"
#include "tts/wave_output.h"
#include "percentile.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kParagraph =
    "O gravador de programas foi feito para quem ouve a tela. Ele pergunta a hora de começar e a hora de "
    "terminar, o endereço da rádio e o nome do arquivo, e depois espera sozinho, sem precisar de ninguém. "
    "Quando chega a hora marcada, ele liga a gravação e avisa com um bipe curto. Quando a hora de terminar "
    "chega, ele para tudo com cuidado, para que o arquivo fique inteiro e possa ser ouvido mais tarde. "
    "Enquanto isso, o computador continua livre para outras tarefas, e a voz do programa fala cada pergunta "
    "com calma, repetindo o que foi digitado, letra por letra, para que nenhum erro passe sem ser notado.";

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

size_t sizeOf(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

bool openBrisa(const std::string& folder) {
  return brisaOpen(folder + "/br4", folder + "/portug.nrl", folder + "/portug.exc", folder + "/portug.abr",
                   folder + "/portug.pro", folder + "/portug.dfn");
}

// Samples written per second of work, as a factor of real time.
double brisaSpeed(const std::string& folder, const std::string& text, double& audioSeconds) {
  std::string out = "/tmp/brisa_bench.wav";
  brisaSetOutputFile(out);
  if (!openBrisa(folder)) return 0;
  Clock::time_point start = Clock::now();
  brisaSpeak(text);
  double work = secondsSince(start);
  brisaClose();
  audioSeconds = double(sizeOf(out) - kWaveHeaderBytes) / 32000.0;
  std::remove(out.c_str());
  return audioSeconds / work;
}

long espeakSamples = 0;
int countSamples(short*, int n, espeak_EVENT*) {
  espeakSamples += n;
  return 0;
}

double espeakSpeed(const std::string& text, double& audioSeconds) {
  int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, 0);
  if (rate <= 0 || espeak_SetVoiceByName("pt-BR") != EE_OK) return 0;
  espeak_SetSynthCallback(countSamples);
  std::string utf8 = ansiToUtf8(text);
  Clock::time_point start = Clock::now();
  espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
  double work = secondsSince(start);
  audioSeconds = double(espeakSamples) / rate;
  espeak_Terminate();
  return audioSeconds / work;
}

// The first byte pair of the capture after `from` louder than a whisper.
long firstSounding(const std::string& capture, size_t from) {
  std::ifstream in(capture, std::ios::binary);
  in.seekg(std::streamoff(from));
  long offset = 0;
  for (int lo, hi; (lo = in.get()) != EOF && (hi = in.get()) != EOF; offset += 2)
    if (std::abs(int16_t(lo | hi << 8)) > 300) return offset;
  return -1;
}

double firstAudioMs(const std::string& capture, const std::string& text) {
  size_t from = sizeOf(capture);
  Clock::time_point start = Clock::now(), burst;
  std::atomic<bool> grew{false};
  std::thread watch([&] {
    while (sizeOf(capture) <= from && secondsSince(start) < 10) std::this_thread::sleep_for(std::chrono::microseconds(200));
    burst = Clock::now();
    grew = true;
  });
  brisaSpeak(text);
  while (brisaIsBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  watch.join();
  long k = firstSounding(capture, from);
  if (!grew || k < 0) return -1;
  return std::chrono::duration<double, std::milli>(burst - start).count() + 1000.0 * double(k) / 32000.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: brisa_bench VOICE_FOLDER\n");
    return 2;
  }
  std::string folder = argv[1], paragraph = utf8ToAnsi(kParagraph);
  mbrolaSetLibraryName(MBROLA_LIBRARY);
  consoleSetBackend(&headlessConsoleBackend);
  keyInputUseDescriptor(-1);  // no keys: nothing may cut the speech measured
  double brisaAudio = 0, espeakAudio = 0;
  double brisa = brisaSpeed(folder, paragraph, brisaAudio), espeak = espeakSpeed(paragraph, espeakAudio);
  if (brisa <= 0) {
    std::fprintf(stderr, "brisa_bench: the engine did not open with %s\n", folder.c_str());
    return 1;
  }
  std::printf("110-word paragraph: Brisa %.1f s of audio at %.0fx real time; espeak-ng %.1f s at %.0fx (goal >= 100x)\n",
              brisaAudio, brisa, espeakAudio, espeak);

  std::string capture = "/tmp/brisa_bench_audio.raw";
  setenv("OUVINO_AUDIO", ("capture:" + capture).c_str(), 1);
  brisaSetOutputFile("");
  if (!openBrisa(folder)) return 1;
  brisaSetFactors(1.0, 0.6);
  const std::string question = utf8ToAnsi("Informe hora de início (hh:mm:ss):");
  firstAudioMs(capture, question);  // opens the sound output
  std::vector<double> ms;
  for (int i = 0; i < 20; ++i) ms.push_back(firstAudioMs(capture, question));
  std::printf("time to first audio (20 runs): median %.1f ms, max %.1f ms (goal <= 20 ms)\n", percentile(ms, 0.5),
              percentile(ms, 1.0));
  brisaClose();
  std::remove(capture.c_str());
  return 0;
}
