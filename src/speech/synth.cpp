// Choosing and driving the voices.  Owns the speech profile, the external
// synthesizer's state and routing, and the Portuguese engine's file names.
// An external back-end that cannot open leaves speech to the built-in
// voice, which the front end opens between the settings and this one.
#include "speech/synth.h"

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "base/build_options.h"
#include "base/codepage.h"
#include "base/config.h"
#include "speech/messages.h"
#include "speech/sapi.h"
#include "speech/speaking.h"
#include "tts/brisa.h"
#include "console/enlarged_line.h"
#include "audio/wave_output.h"

namespace {

// One external back-end: what the routing table calls for its kind.  The
// back-ends fill these in their own modules; a kind whose back-end is not
// there cannot open.
struct SynthBackend {
  bool (*open)(int voice, int speed, int pitch);
  void (*speak)(const std::string& text);
  bool (*busy)(int flag);
  void (*stop)();
  void (*close)();
};

SpeechProfile profile;
int profileNumber = 3;
bool active = false;
int kind = 5;
int routingKind = 5;

// ---- the Portuguese engine (kind 3) ----------------------------------------

// The factors come from the user's tone and speed, in extended precision.
bool brisaBackendOpen(int, int speed, int pitch) {
  const BrisaFiles& f = brisaFiles();
  brisaSetOutputFile("");
  bool opened = brisaOpen(f.database, f.rules(), f.exceptions(), f.abbreviations(), f.prosody(), f.diphones());
  long double pitchFactor = (pitch + 11.0L) / 11.0L, durationFactor = 0.8L - speed / 15.0L;
  brisaSetFactors(static_cast<double>(pitchFactor), static_cast<double>(durationFactor));
  return opened;
}

// The engine tells its progress by waking the console's waits.
void brisaBackendSpeak(const std::string& text) {
  brisaSpeak(text);
  consoleWakeUp();
}

bool brisaBackendBusy(int) {
  bool busy = brisaIsBusy();
  if (keyPressed()) {
    brisaStop();
    busy = false;
  }
  consoleWakeUp();
  return busy;
}

void brisaBackendStop() {
  brisaStop();
  consoleWakeUp();
}

void brisaBackendClose() {
  while (brisaBackendBusy(0)) delayMs(500);
  brisaStop();
  brisaClose();
}

const SynthBackend brisaBackend = {brisaBackendOpen, brisaBackendSpeak, brisaBackendBusy, brisaBackendStop,
                                   brisaBackendClose};

const SynthBackend sapi4Backend = {sapi4Open, sapi4Speak, sapi4Busy, sapi4Stop, sapi4Close};
const SynthBackend sapi5Backend = {sapi5Open, sapi5Speak, sapi5Busy, sapi5Stop, sapi5Close};

// 3 the Portuguese engine, 4 SAPI 4, any other SAPI 5 (54 its 5.4 class).
const SynthBackend* backendFor(int kind) {
  if (kind == 3) return &brisaBackend;
  return kind == 4 ? &sapi4Backend : &sapi5Backend;
}

int configNumber(const std::string& section, const std::string& key, bool& valid) {
  int value = 0;
  valid = configInteger(readConfigValue(section, key), value);
  return value;
}

// A number or, when the value is absent or not a number, the fallback.
int numberOr(const std::string& section, const std::string& key, int fallback) {
  bool valid;
  int value = configNumber(section, key, valid);
  return valid ? value : fallback;
}

// The number's leading digits count even when something follows them.
int leadingNumber(const std::string& section, const std::string& key) {
  bool valid;
  return configNumber(section, key, valid);
}

bool switchedOn(const std::string& section, const std::string& key) {
  std::string value = readConfigValue(section, key);
  return !value.empty() && upperAnsiChar(static_cast<uint8_t>(value[0])) != 'N';
}

int inRangeOr(int value, bool valid, int low, int high, int fallback) {
  return valid && value >= low && value <= high ? value : fallback;
}

std::string withBackslash(std::string folder) {
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

int colourSetting(const std::string& key, int fallback) {
  bool valid;
  int value = configNumber("BAIXAVISAO", key, valid);
  return inRangeOr(value, valid, 0, 15, fallback);
}

void readLowVisionSettings() {
  std::string amplification = readConfigValue("BAIXAVISAO", "AMPLIACAO");
  int factor = 0;
  bool valid = configInteger(amplification, factor);
  factor = amplification.empty() ? 0 : inRangeOr(factor, valid, 0, 10, 3);
  enlargedLineColours(colourSetting("CORLETRA", 14), colourSetting("CORFUNDO", 6), colourSetting("CORCURSOR", 3));
  if (factor == 0) return;
  openConsole();
  enlargedLineSetup(1, factor);
}

// The letters folder; the earlier build reads it straight from the Windows
// folder's file.  Empty takes the default.
std::string configuredLettersFolder() {
  std::string letters = buildOptions().lettersFromWindowsFolder
                            ? readIniString("TRADUTOR", "DIRLETRAS", "", windowsConfigFile())
                            : readConfigValue("TRADUTOR", "DIRLETRAS");
  return withBackslash(letters.empty() ? "c:\\lumio\\som\\letras" : letters);
}

void readLegacyFlag() {
  std::string legacy = readConfigValue("OUVINO", "LEGADO");
  setLegacyLookup(!legacy.empty() && upperAnsiChar(static_cast<uint8_t>(legacy[0])) == 'S');
}

int chosenSpeed(int speed) {
  if (speed <= 0) speed = leadingNumber("TRADUTOR", "VELOCIDADE");
  return speed >= 1 && speed <= 5 ? speed : 3;
}

// A SAPI voice is stopped only while it speaks (its stop waits for the
// engine to settle); the Portuguese engine always, as the earlier build did.
void stopActiveVoice() {
  if (synthBusy(0) || synthKind() == 3) synthStop();
}

bool activeVoiceBusy() { return synthBusy(0); }

const ActiveVoiceOps activeVoiceOps = {activeVoiceBusy, stopActiveVoice};

BrisaFiles readBrisaFiles() {
  BrisaFiles files;
  files.database = readConfigValue("BRISATTS", "MBROLA_DB");
  if (files.database.empty()) files.database = "br4";
  files.folder = readConfigValue("BRISATTS", "DIR");
  std::string voice;
  if (files.folder.empty() &&
      readRegistryString(RegistryRoot::LocalMachine, "SOFTWARE\\TCTS\\Mbrola\\databases\\BR4\\", voice))
    files.folder = voice.substr(0, voice.size() >= 3 ? voice.size() - 3 : 0);
  if (files.folder.empty()) files.folder = "\\lumio\\brisatts\\";
  files.folder = withBackslash(files.folder);
  files.base = readConfigValue("BRISATTS", "BASE");
  if (files.base.empty()) files.base = "portug";
  return files;
}

}  // namespace

const BrisaFiles& brisaFiles() {
  static const BrisaFiles files = readBrisaFiles();
  return files;
}

const SpeechProfile& speechProfile() { return profile; }
int speechSpeed() { return profileNumber; }

void readSpeechProfile(int speed) {
  std::string n = std::to_string(speed);
  profileNumber = speed;
  profile.cut = leadingNumber("SINTETIZADOR", "CORTEFON" + n);
  profile.keep = numberOr("SINTETIZADOR", "SOBRAFON" + n, 0);
  profile.wordGap = numberOr("SINTETIZADOR", "INTERPAL" + n, 0);
  waveSetCompressPlay(switchedOn("SINTETIZADOR", "CORTAFALA" + n));
  waveSetFastPlay(switchedOn("SINTETIZADOR", "RAPIDINHO" + n));
  profile.periodPause = numberOr("SINTETIZADOR", "PAUSAPONTO" + n, 250);
  profile.commaPause = numberOr("SINTETIZADOR", "PAUSAVIRG" + n, 150);
  profile.colonPause = numberOr("SINTETIZADOR", "PAUSADOISPONTOS" + n, 200);
}

int readSpeechSettings(int speed) {
  brisaFiles();
  if (buildOptions().lowVisionSettings) readLowVisionSettings();
  readLegacyFlag();
  speed = chosenSpeed(speed);
  readSpeechProfile(speed);
  return speed;
}

void readSpeechFolders(const std::string& soundsFolder) {
  setSpeechFolders(withBackslash(soundsFolder), configuredLettersFolder());
}

void openExternalSynthesizer() {
  active = false;
  setActiveVoice(nullptr);
  if (!switchedOn("TRADUTOR", "SAPI")) return;
  int voice = leadingNumber("SERVFALA", "VOZ");
  int rate = leadingNumber("SERVFALA", "VELOCIDADE");
  int pitch = leadingNumber("SERVFALA", "TOM");
  int type = leadingNumber("SERVFALA", "TIPOSAPI");
  if (type != 4 && rate > 10) rate = 0;
  active = synthOpen(voice, rate, pitch, type);
  kind = type;
  if (active) setActiveVoice(&activeVoiceOps);
}

void closeExternalSynthesizer() {
  if (active) synthClose();
  active = false;
  setActiveVoice(nullptr);
}

bool synthActive() { return active; }
int synthKind() { return kind; }

bool synthOpen(int voice, int speed, int pitch, int type) {
  routingKind = type;
  const SynthBackend* b = backendFor(type);
  if (!b || !b->open(voice, speed, pitch)) return false;
  while (synthBusy(1)) delayMs(50);
  return true;
}

void synthSpeak(const std::string& text) {
  if (const SynthBackend* b = backendFor(routingKind)) b->speak(text);
}

bool synthBusy(int flag) {
  pumpAllMessages();
  const SynthBackend* b = backendFor(routingKind);
  return b && b->busy(flag);
}

void synthStop() {
  if (const SynthBackend* b = backendFor(routingKind)) b->stop();
}

void synthClose() {
  if (const SynthBackend* b = backendFor(routingKind)) b->close();
}
