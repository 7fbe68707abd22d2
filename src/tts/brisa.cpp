// The engine's top level: start-up and close, the order of the stages, the
// exchange with the synthesizer one line at a time, and where the samples
// go (the wave output in pieces of under 64000 bytes, or the output file).
// Owns the engine state: factors, output file, buffers, last error.  The
// language tables belong to the modules that load them.
#include "tts/brisa.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "base/build_options.h"
#include "base/paths.h"
#include "base/config.h"
#include "tts/exceptions.h"
#include "tts/letter_rules.h"
#include "tts/mbrola_driver.h"
#include "tts/normalize.h"
#include "tts/prosody.h"
#include "audio/wave_output.h"

namespace {

constexpr int kRate = 16000, kBits = 16;
constexpr int kReadSamples = 64000;
constexpr size_t kShortestPlay = 256;

// Samples read from the synthesizer at a time, and bytes collected before
// they are handed over: 64000 each, the earlier build's 16000; never more
// than the buffers hold.
int readSamples() { return std::clamp(buildOptions().brisaPiece, 1, kReadSamples); }
size_t playLimit() { return static_cast<size_t>(readSamples()); }

std::string lastError;
std::string outputFileName;
bool writeToFile = false;
FILE* outputFile = nullptr;
double pitchFactor = 1.0, durationFactor = 1.0;
std::vector<short> scratch(kReadSamples);
std::vector<uint8_t> playBuffer(kWaveHeaderBytes + 2 * kReadSamples);
size_t collected = 0;

std::string orDefault(const std::string& name, const char* fallback) { return name.empty() ? fallback : name; }

// The voice named in the registry, else the name itself for the synthesizer.
std::string databasePath(const std::string& database) {
  std::string path;
  if (!readRegistryString(RegistryRoot::LocalMachine, "SOFTWARE\\TCTS\\Mbrola\\databases\\" + database + "\\", path))
    return database;
  return path.empty() ? "c:\\lumio\\brisatts\\br4" : path;
}

bool loadLanguage(const std::string& rules, const std::string& exceptions, const std::string& abbreviations,
                  const std::string& prosody, const std::string& diphones) {
  if (!loadLetterRules(rules) || !loadExceptions(exceptions)) {
    lastError = "Erro na base de dados de portugu\xEAs";
    return false;
  }
  if (!loadAbbreviations(abbreviations)) {
    lastError = "Erro no arquivo de abreviaturas";
    return false;
  }
  if (!loadProsody(prosody) || !loadDiphoneList(diphones)) {
    lastError = "Erro no arquivo de pros\xF3" "dia";
    return false;
  }
  return true;
}

bool openOutputFile() {
  FILE* file = fopen(hostPath(outputFileName).c_str(), "wb");
  if (!file) return false;
  uint8_t header[kWaveHeaderBytes];
  waveWriteHeader(header, 0, kRate, 1, kBits);
  if (fwrite(header, 1, sizeof header, file) != sizeof header) {
    lastError = "Arquivo de sa\xED" "da n\xE3o pode ser criado";
    fclose(file);
    return false;
  }
  outputFile = file;
  return true;
}

// The samples collected so far go to the wave output.
void playCollected() {
  waveWriteHeader(playBuffer.data(), static_cast<uint32_t>(collected), kRate, 1, kBits);
  wavePlayMemory(playBuffer.data(), kWaveHeaderBytes + collected);
  collected = 0;
}

bool takeSamples(size_t bytes) {
  const uint8_t* samples = reinterpret_cast<const uint8_t*>(scratch.data());
  if (writeToFile) return fwrite(samples, 1, bytes, outputFile) == bytes;
  if (collected + bytes >= playLimit()) playCollected();
  memcpy(playBuffer.data() + kWaveHeaderBytes + collected, samples, bytes);
  collected += bytes;
  return true;
}

// Everything the synthesizer has ready; a file gets it at once, so that a
// reader at the other end of a pipe hears the samples as they come.
bool drain() {
  bool written = true;
  for (int n; (n = mbrola().read(scratch.data(), readSamples())) > 0;) written &= takeSamples(2 * size_t(n));
  if (writeToFile) written &= fflush(outputFile) == 0;
  return written;
}

bool sendLine(const std::string& line, bool last) {
  bool ok = true;
  mbrola().write((line + "\r\n").c_str());
  if (mbrola().lastError() != 0) {
    mbrola().reset();
    ok = false;
  }
  if (last) mbrola().flush();
  return drain() && ok;
}

// Short sound is padded with silence to 256 bytes, as every block is.
void playRest() {
  if (writeToFile || collected == 0) return;
  if (collected < kShortestPlay) {
    memset(playBuffer.data() + kWaveHeaderBytes + collected, 0, kShortestPlay - collected);
    collected = kShortestPlay;
  }
  playCollected();
}

std::vector<std::string> phoneLinesOf(const std::string& text) {
  std::vector<std::string> entries = assignPatterns(splitWords(normalizeText(text)), true);
  return buildPhoneLines(transcribeWords(entries), pitchFactor, durationFactor);
}

// The wave flags are the user's speed for the recorded voice; the engine's
// own speed is in its durations.
struct WaveFlagsOff {
  bool fast = waveFastPlay(), compress = waveCompressPlay();
  WaveFlagsOff() { waveSetFastPlay(false), waveSetCompressPlay(false); }
  ~WaveFlagsOff() { waveSetFastPlay(fast), waveSetCompressPlay(compress); }
};

// The header's sizes are made to match what was written.
void finishOutputFile() {
  fclose(outputFile);
  outputFile = nullptr;
  FILE* file = fopen(hostPath(outputFileName).c_str(), "r+b");
  if (!file) return;
  fseek(file, 0, SEEK_END);
  long size = ftell(file);
  uint8_t header[kWaveHeaderBytes];
  waveWriteHeader(header, static_cast<uint32_t>(size > long(kWaveHeaderBytes) ? size - long(kWaveHeaderBytes) : 0),
                  kRate, 1, kBits);
  fseek(file, 0, SEEK_SET);
  fwrite(header, 1, sizeof header, file);
  fclose(file);
}

}  // namespace

void brisaSetOutputFile(const std::string& fileName) { outputFileName = fileName; }

bool brisaOpen(const std::string& database, const std::string& rulesFile, const std::string& exceptionsFile,
               const std::string& abbreviationsFile, const std::string& prosodyFile,
               const std::string& diphoneListFile) {
  if (!mbrolaLoad()) return false;
  if (mbrola().init(hostPath(databasePath(orDefault(database, "br4"))).c_str()) < 0) {
    mbrolaUnload();
    return false;
  }
  mbrola().setNoError(1);
  releaseLetterRules();
  releaseDiphoneList();
  if (!loadLanguage(orDefault(rulesFile, "portug.nrl"), orDefault(exceptionsFile, "portug.exc"),
                    orDefault(abbreviationsFile, "portug.abr"), orDefault(prosodyFile, "portug.pro"),
                    orDefault(diphoneListFile, "portug.dfn")))
    return false;
  if (outputFileName.empty()) {
    writeToFile = false;
    return true;
  }
  if (outputFile) finishOutputFile();
  if (!openOutputFile()) return false;
  writeToFile = true;
  return true;
}

void brisaSetFactors(double pitch, double duration) {
  pitchFactor = pitch;
  durationFactor = duration;
}

bool brisaSpeak(const std::string& text) {
  if (trimView(text).empty() || !mbrolaLoaded()) return true;
  std::vector<std::string> lines = phoneLinesOf(text);
  WaveFlagsOff flags;
  bool result = true;
  mbrola().reset();
  collected = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    bool last = i + 1 == lines.size();
    if (lines[i].empty() && !last) continue;
    result &= sendLine(lines[i], last);
  }
  playRest();
  return result;
}

bool brisaIsBusy() { return !writeToFile && waveIsPlaying(); }

void brisaStop() {
  if (!writeToFile) waveStop();
}

void brisaClose() {
  if (writeToFile && outputFile) finishOutputFile();
  releaseLetterRules();
  releaseDiphoneList();
  if (!mbrolaLoaded()) return;
  mbrola().close();
  mbrolaUnload();
}

std::string brisaLastError() { return lastError; }
