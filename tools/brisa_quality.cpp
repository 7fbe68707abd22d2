// brisa_quality VOICE_FOLDER SENTENCES OUT_DIR [--misses] [--check]: how well
// Brisa, the Portuguese engine, is understood, measured against espeak-ng.
// Each sentence is spoken by the engine in file mode, with the voice and the
// language files of VOICE_FOLDER (br4 and portug.nrl .exc .abr .pro .dfn),
// into OUT_DIR/NN.wav, and by espeak-ng (the voice the diphones come from);
// a sentence counts as recognised when it is nearer, by time-warped
// cepstral distance, to espeak-ng saying it than to espeak-ng saying any
// other.  --misses lists what each sentence not recognised was taken for;
// --check fails the run unless every sentence is recognised.  Owns only its
// run: reads the folder and the sentences, writes only into OUT_DIR.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_features.h"
#include "base/codepage.h"
#include "recorded_audio.h"
#include "text_lines.h"
#include "tts/brisa.h"
#include "tts/mbrola_driver.h"
#include "tts/prosody.h"

namespace {

constexpr size_t kHeader = 44;

void printMessage(const std::string& message) { std::fprintf(stderr, "prosody: %s\n", ansiToUtf8(message).c_str()); }

// The engine's samples of one sentence, also left in `wavePath`.
bool speakToFile(const std::string& folder, const std::string& utf8, const std::string& wavePath,
                 std::vector<float>& samples) {
  brisaSetOutputFile(wavePath);
  bool spoken = brisaOpen(folder + "/br4", folder + "/portug.nrl", folder + "/portug.exc", folder + "/portug.abr",
                          folder + "/portug.pro", folder + "/portug.dfn") &&
                brisaSpeak(utf8ToAnsi(utf8));
  brisaClose();
  std::ifstream in(wavePath, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  samples.clear();
  for (size_t i = kHeader; i + 1 < bytes.size(); i += 2)
    samples.push_back(float(int16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)));
  return spoken && !samples.empty();
}

}  // namespace

int main(int argc, char** argv) {
  bool misses = false, check = false;
  for (int i = 4; i < argc; ++i) {
    misses |= std::string(argv[i]) == "--misses";
    check |= std::string(argv[i]) == "--check";
  }
  if (argc < 4 || argc - 4 != int(misses) + int(check)) {
    std::fprintf(stderr, "usage: brisa_quality VOICE_FOLDER SENTENCES OUT_DIR [--misses] [--check]\n");
    return 2;
  }
  const std::string folder = argv[1], out = argv[3];
  std::filesystem::create_directories(out);
  mbrolaSetLibraryName(MBROLA_LIBRARY);
  prosodySetMessageSink(printMessage);
  if (!recorded::startEspeak(175)) {
    std::fprintf(stderr, "brisa_quality: espeak-ng's voice is not available\n");
    return 1;
  }
  std::vector<std::string> sentences = readNonEmptyLines(argv[2]);
  std::vector<feat::Utterance> ours, espeak;
  double oursSeconds = 0, espeakSeconds = 0;
  for (size_t i = 0; i < sentences.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%02zu.wav", i + 1);
    std::vector<float> samples;
    if (!speakToFile(folder, sentences[i], out + name, samples)) {
      std::fprintf(stderr, "brisa_quality: the engine did not speak \"%s\" (%s)\n", sentences[i].c_str(),
                   ansiToUtf8(brisaLastError()).c_str());
      return 1;
    }
    oursSeconds += double(samples.size()) / feat::kRate;
    ours.push_back(feat::cepstra(samples, 160));
    recorded::Speech reference = recorded::say(sentences[i], false);
    espeakSeconds += double(reference.wave.size()) / recorded::espeakRate();
    espeak.push_back(feat::cepstra(feat::resample(reference.wave, recorded::espeakRate()), 160));
  }
  recorded::stopEspeak();
  feat::Recognition r = feat::recognise(ours, espeak);
  std::printf("sentences  %zu, spoken in %.1f s (espeak-ng %.1f s), as wave files in %s\n", sentences.size(), oursSeconds,
              espeakSeconds, out.c_str());
  std::printf("recognised %ld of %zu nearest to espeak-ng saying them (distance to its own over the others %.2f)\n",
              r.recognised, sentences.size(), r.ratio);
  for (size_t i = 0; misses && i < sentences.size(); ++i)
    if (r.nearest[i] != i) std::printf("  \"%s\" taken for \"%s\"\n", sentences[i].c_str(), sentences[r.nearest[i]].c_str());
  return check && r.recognised != long(sentences.size()) ? 1 : 0;
}
