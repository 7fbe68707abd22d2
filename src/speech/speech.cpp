// The speech front end.  Owns the click samples, the typing echo and the
// timing switch, and tells here which lines the speech log gets (the waits,
// the stop and the nesting of requests are speaking's, the recorded
// messages messages'); writes to the console only through its services and
// must not touch the interpreter.
//
// The speech log: one line per request, UTF-8, appended and flushed at once.
//   speak <text>     speakText (sayText, sayLine and sayNumber arrive here;
//                    an empty text, or a key waiting, logs nothing)
//   spell <text>     spellText (the characters spelled before a key stopped it)
//   char <c>         speakChar: a visible character as itself, the blank and
//                    control characters as #<decimal code>
//   play <name>      playMessage (the name, not the path)
//   click            clickSound
//   beep             beepSound
//   stop             stopSpeech (also when a waiting key silences speech)
//   bell             the console's bell (byte 7 written to the grid)
//   time <hh>:<mm>   speakTime
//   date             speakCurrentDate
//   battery          speakBattery
//   dial <text>      dialTones
//   <kind> <text>    other sounds, through speechLog (e.g. "tone 440 200")
// Only the request a caller made is logged, not the requests it makes in
// turn (a text's characters, its pauses).  With detail on, those follow
// their request indented, together with:
//   number <n>       a number spoken as recorded number words
//   voice <notation> a phrase handed to the diphone voice, as transcribed
//   pause <ms>       a punctuation pause
//   dtmf <c>         a dial tone
// (base/speech_log.cpp writes the lines.)
#include "speech/speech.h"

#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "base/build_options.h"
#include "base/codepage.h"
#include "base/paths.h"
#include "platform/power/power.h"
#include "base/program.h"
#include "base/random.h"
#include "speech/diphone_voice.h"
#include "speech/synth.h"
#include "speech/number_sounds.h"
#include "tts/prosody.h"
#include "speech/transcription.h"
#include "audio/wave_output.h"

namespace {

constexpr int kRecordingRate = 11025;

bool typingEcho = true;
bool timingOn = true;

std::string charForLog(uint8_t c) {
  if (c <= 32 || c == 127) return "#" + std::to_string(c);
  return std::string(1, static_cast<char>(c));
}

// ---- playing ----------------------------------------------------------------

// A sound from memory: the header made for the samples that follow it.
void playSamples(std::vector<uint8_t>& image, int rate) {
  waveWriteHeader(image.data(), static_cast<uint32_t>(image.size() - kWaveHeaderBytes), rate, 1, 8);
  playWaveImage(image.data(), image.size());
}

std::vector<uint8_t> makeClick() {
  std::vector<uint8_t> image(kWaveHeaderBytes + 256, 128);
  for (size_t i = 0; i < 64; ++i) image[kWaveHeaderBytes + i] = static_cast<uint8_t>(128 + randomNext(60));
  return image;
}

// Made at program start, as the first draws of the random generator.
std::vector<uint8_t> clickImage = makeClick();

std::vector<uint8_t> makeBeep() {
  static const uint8_t kPattern[] = {128, 112, 96, 80, 64, 80, 96, 112};
  std::vector<uint8_t> image(kWaveHeaderBytes + 512);
  for (size_t i = 0; i < 512; ++i) image[kWaveHeaderBytes + i] = kPattern[i % 8];
  image.back() = 128;
  return image;
}

// A wave flag switched off while a sound that must keep its own speed plays.
struct FlagOff {
  bool (*get)();
  void (*set)(bool);
  bool was;
  FlagOff(bool (*g)(), void (*s)(bool)) : get(g), set(s), was(g()) { set(false); }
  ~FlagOff() { set(was); }
};

// ---- the built-in voice ---------------------------------------------------

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool isLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool inPhrase(uint8_t c) { return isLetter(c) || c == ' ' || c >= 128; }
bool isBlankLike(uint8_t c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

uint8_t at(const std::string& text, size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0; }

size_t prefixLength(const std::string& text, bool (*member)(uint8_t)) {
  size_t n = 0;
  while (n < text.size() && member(at(text, n))) ++n;
  return n;
}

bool digitOrDash(uint8_t c) { return isDigit(c) || c == '-'; }

void speakNumber(int32_t value) {
  logSpeechStep("number", std::to_string(value));
  speakNumberSounds(numberSoundWords(value), false);
}

// A run of digits (and dashes): spoken as a number, or spelled when it
// holds a dash or is too long to be read as one (a telephone, a date).
void speakDigits(std::string& text) {
  size_t n = prefixLength(text, digitOrDash);
  std::string run = text.substr(0, n);
  text.erase(0, n);
  if (run.find('-') != std::string::npos || run.size() >= 7) spellText(run);
  else speakNumber(std::stoi(run));
}

std::string withoutBlanks(const std::string& phrase) {
  size_t first = phrase.find_first_not_of(' '), last = phrase.find_last_not_of(' ');
  return first == std::string::npos ? "" : phrase.substr(first, last - first + 1);
}

// A phrase takes the blanks around its words, the blank the walk appends
// at the end included; "www" is spelled without them.
void speakPhrase(std::string& text) {
  size_t n = prefixLength(text, inPhrase);
  std::string phrase = text.substr(0, n);
  text.erase(0, n);
  if (upperAnsi(withoutBlanks(phrase)) == "WWW") {
    spellText(withoutBlanks(phrase));
  } else if (std::string notation = transcribeForRecordedVoice(phrase); !notation.empty()) {
    logSpeechStep("voice", notation);
    diphoneSpeak(notation);
  }
  if (at(text, 0) == '-' && (isLetter(at(text, 1)) || at(text, 1) >= 128)) text.erase(0, 1);
}

void pauseMs(int milliseconds) {
  logSpeechStep("pause", std::to_string(milliseconds));
  for (int step = 0; timingOn && step < milliseconds / 50; ++step)
    if (!keyPressed()) delayMs(50);
}

// A punctuation mark at the text's start: its name, then its pause.
void speakPunctuation(const std::string& text) {
  if (keyPressed()) return;
  waitWhileSpeaking();
  uint8_t mark = at(text, 0);
  speakChar(mark);
  bool blankAfter = at(text, 1) == ' ';
  const SpeechProfile& p = speechProfile();
  if (mark == '(' || mark == ')' || mark == ':' || mark == ';') pauseMs(p.colonPause);
  else if ((mark == ',' || mark == '-') && blankAfter) pauseMs(p.commaPause);
  else if (mark == '.' && blankAfter) pauseMs(p.periodPause);
}

struct Repeats {
  uint8_t last = ' ';
  int count = 0;
};

// A sign repeated more than three times clicks instead of being named again.
uint8_t countRepeat(uint8_t c, Repeats& r) {
  if (c != r.last) {
    r.last = c;
    r.count = 0;
    return c;
  }
  if (++r.count <= 3) return c;
  clickSound();
  return ' ';
}

void speakDash(const std::string& text) {
  uint8_t next = text.size() > 2 ? at(text, 1) : ' ';
  if (next == ' ' || next == '-') speakPunctuation(text);
  else if (isDigit(next)) playMessage("_MENOS");
  else speakChar('-');
}

void speakSign(std::string& text, Repeats& repeats) {
  uint8_t c = countRepeat(at(text, 0), repeats);
  if (at(text, 0) == '-') speakDash(text);
  else if (text.compare(0, 3, "://") == 0) spellText(text.substr(0, 1));
  else if (c == '(' || c == ')' || c == ',' || c == '.' || c == ':' || c == ';') speakPunctuation(text);
  else if (!isBlankLike(c) && !keyPressed()) speakChar(c);
  text.erase(0, 1);
}

void speakWithBuiltInVoice(std::string text) {
  text += ' ';
  Repeats repeats;
  clearSpeechStop();
  while (!speechStopRequested() && !text.empty()) {
    if (keyPressed()) return stopSpeech();
    while (at(text, 0) == '0') {
      playMessage("_zero");
      text.erase(0, 1);
    }
    uint8_t c = at(text, 0);
    if (c >= '1' && c <= '9') speakDigits(text);
    else if (inPhrase(c)) speakPhrase(text);
    else speakSign(text, repeats);
  }
}

// The built-in voice is mandatory: without it the program cannot speak, so
// it says why on the screen (silently) and ends once the user has read it.
void failStartUp(int error) {
  writeTextToConsole("Erro de inicialização: " + std::to_string(error) + "\r\n");
  writeTextToConsole(std::string("Banco de dados de voz: ") + kDiphoneDatabase + "\r\n");
  diphoneClose();
  char line[256];
  readConsoleLine(line, sizeof line);
  setTerminateStatus(1);
  terminateConsole();
}

void speakWithSynthesizer(const std::string& text) {
  waitWhileSpeaking();
  if (keyPressed()) return;
  logSpeechRequest("speak", text);
  synthSpeak(text);
  markSpeechPending();
}

}  // namespace

// ---- starting and closing -----------------------------------------------------

// The profile is read again once the built-in voice has opened, as the
// earlier build did.
void initSpeech(int speed, const std::string& soundsFolder) {
  speed = readSpeechSettings(speed);
  if (int error = diphoneOpen()) failStartUp(error);
  readSpeechFolders(soundsFolder);
  readSpeechProfile(speed);
  openExternalSynthesizer();
}

void closeSpeech() {
  waitWhileSpeaking();
  stopSpeech();
  closeExternalSynthesizer();
  diphoneClose();
}

// ---- writing and speaking -----------------------------------------------------

void sayText(const std::string& text) {
  if (text.empty()) return;
  writeTextToConsole(text);
  speakText(text);
}

void sayLine(const std::string& text) {
  sayText(text);
  writeTextToConsole("\r\n");
}

// The Portuguese engine's prosody messages, as a message box would show
// them: the message stays until the user answers it.  Installed as the
// program starts.
static void showProsodyMessage(const std::string& message) {
  sayLine(message);
  uint8_t key;
  do key = readKey();
  while (key != 13 && key != 27);
}

[[maybe_unused]] static const bool prosodyBoxInstalled = (prosodySetMessageBox(showProsodyMessage), true);

void sayNumber(int32_t n) { sayText(std::to_string(n)); }

void speakText(const std::string& text) {
  if (text.empty()) return;
  SpeechRequest request;
  if (synthActive()) return speakWithSynthesizer(text);
  if (!keyPressed()) logSpeechRequest("speak", text);
  speakWithBuiltInVoice(text);
}

void spellText(const std::string& text) {
  SpeechRequest request;
  size_t spelled = 0;
  for (; spelled < text.size() && !keyPressed(); ++spelled) speakChar(static_cast<uint8_t>(text[spelled]));
  if (spelled > 0) logSpeechRequest("spell", text.substr(0, spelled));
}

void speakChar(uint8_t c) {
  SpeechRequest request;
  waitSpeechEnd();
  logSpeechRequest("char", charForLog(c));
  if ((c >= 1 && c <= 11) || (c >= 13 && c <= 31)) return;
  std::string folder = diphoneLettersFolder();
  std::string file = folder + "_" + std::to_string(c) + ".wav";
  wavePlayFile(fileExists(file) ? file : folder + "_unknown.wav");
}

// ---- signal sounds -----------------------------------------------------------

void clickSound() {
  SpeechRequest request;
  waitSpeechEnd();
  logSpeechRequest("click", "");
  FlagOff compression(waveCompressPlay, waveSetCompressPlay);
  std::vector<uint8_t> image = clickImage;
  playSamples(image, kRecordingRate);
}

// The beep also throws away the keys typed ahead, so a warning is never
// answered by keys pressed before it.
void beepSound() {
  SpeechRequest request;
  waitSpeechEnd();
  flushKeys();
  logSpeechRequest("beep", "");
  std::vector<uint8_t> image = makeBeep();
  playSamples(image, kRecordingRate);
}

uint8_t readKeySpoken() {
  uint8_t code = readKey();
  stopSpeech();
  speakChar(code);
  return code;
}

// The earlier build has no battery report: the key says nothing.
void speakBattery() {
  if (!buildOptions().batteryReport) return;
  SpeechRequest request;
  logSpeechRequest("battery", "");
  PowerStatus power = powerStatus();
  if (!power.hasBattery) playMessage("_SEMBAT");
  else speakText(std::to_string(power.percent) + "%");
  if (power.acLine == 0) playMessage("_SEMENER");
}

void dialTones(const std::string& text) {
  SpeechRequest request;
  logSpeechRequest("dial", text);
  FlagOff fast(waveFastPlay, waveSetFastPlay);
  for (char ch : upperAnsi(text)) {
    if (ch == ',' && timingOn) delayMs(1000);
    if (ch != '#' && ch != '*' && !isDigit(static_cast<uint8_t>(ch))) continue;
    std::string name = std::string("dtmf_") + (ch == '*' ? 'X' : ch);
    logSpeechStep("dtmf", std::string(1, ch));
    wavePlayFile(diphoneLettersFolder() + name + ".wav");
    waitWhileSpeaking();
    if (timingOn) delayMs(100);
  }
}

// ---- texts and state ------------------------------------------------------------

bool echoTyping() { return typingEcho; }
void setSpeechTiming(bool on) { timingOn = on; }

void setEchoTyping(bool on) { typingEcho = on; }
