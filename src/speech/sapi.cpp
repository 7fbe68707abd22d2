// The SAPI back-ends over the system-voice facility.  SAPI 4: a voice
// number without fall-back, speed in words per minute and pitch in hertz
// (0 keeps the engine's), a lone digit said as a number ("7."), busy from
// the texts in progress and the audio flag its notices keep.  SAPI 5: a
// voice number out of range gives voice 1 at the normal rate, rate -10 to
// 10, busy from the completion test.  The provider is espeak-ng, or
// speech-dispatcher when SERVFALA PROVEDOR names it.
#include "speech/sapi.h"

#include <atomic>
#include <cmath>

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/tone.h"
#include "base/text.h"
#include "base/build_options.h"
#include "base/paths.h"
#include "speech/system_voices/system_voices.h"
#include "base/config.h"
#include "base/codepage.h"
#include "audio/wave_output.h"

namespace {

constexpr size_t kLongestText = 64000;

std::string trimmedText(const std::string& text) { return std::string(trimView(text)); }

VoiceProvider configuredProvider() {
  std::string name = upperAnsi(trimmedText(readConfigValue("SERVFALA", "PROVEDOR")));
  return name == "SPEECH-DISPATCHER" || name == "SPEECHD" ? VoiceProvider::SpeechDispatcher : VoiceProvider::Espeak;
}

// ---- SAPI 4 ----------------------------------------------------------------

std::atomic<bool> audioPlaying{false};
std::atomic<int> buffersInProgress{0};
bool sapi4Engine = false;

// The notices change the flags and wake the waits (message 2980).
void sapi4AudioStart() { audioPlaying = true, consoleWakeUp(); }
void sapi4AudioStop() { audioPlaying = false, consoleWakeUp(); }
void sapi4TextStarted() { ++buffersInProgress, consoleWakeUp(); }
void sapi4TextDone() {
  int now = buffersInProgress;
  while (now > 0 && !buffersInProgress.compare_exchange_weak(now, now - 1)) {
  }
  consoleWakeUp();
}

const SystemVoiceEvents kSapi4Events = {sapi4TextStarted, sapi4AudioStart, sapi4AudioStop, sapi4TextDone};

// ---- SAPI 5 ----------------------------------------------------------------

void wakeOnly() { consoleWakeUp(); }
const SystemVoiceEvents kSapi5Events = {wakeOnly, wakeOnly, wakeOnly, wakeOnly};

// SAPI 5's rate: each step of -10 to 10 about 12 % slower or faster, 10
// three times the normal rate.
int wordsPerMinuteOf(int rate) {
  rate = rate < -10 ? -10 : rate > 10 ? 10 : rate;
  return static_cast<int>(std::lround(systemVoiceNormalRate() * std::pow(3.0, rate / 10.0)));
}

// The directory the engine was started in stays the program's.
struct KeepFolder {
  std::string folder = currentFolder();
  ~KeepFolder() { setCurrentFolder(folder); }
};

}  // namespace

bool sapi4Open(int voice, int speed, int pitch) {
  KeepFolder keep;
  if (voice == 0) voice = 1;
  waveDeviceId();  // the configured sound device is the engine's too
  if (!systemVoicesOpen(configuredProvider(), kSapi4Events)) return false;
  if (voice < 1 || size_t(voice) > systemVoiceNames().size() || !systemVoiceSelect(size_t(voice - 1))) {
    systemVoicesClose();
    return false;
  }
  sapi4Engine = true;
  if (speed != 0) systemVoiceSetRate(speed);
  if (pitch != 0) systemVoiceSetPitch(static_cast<int16_t>(pitch));
  return true;
}

void sapi4Speak(const std::string& text) {
  std::string said = trimmedText(text);
  if (said.empty()) return;
  if (said.size() == 1 && said[0] >= '0' && said[0] <= '9') said += '.';
  if (!sapi4Engine || (keyPressed() && waveStopOnKey())) return;
  if (buffersInProgress > 0) delayMs(20);
  if (!systemVoiceSpeak(said.substr(0, kLongestText))) sapi4Stop();
}

bool sapi4Busy(int flag) {
  if (flag == 1) return buffersInProgress > 0;
  return buffersInProgress > 0 || audioPlaying;
}

// The sound is cut first; the pauses the engine was given to settle follow.
void sapi4Stop() {
  if (audioPlaying && sapi4Engine) {
    systemVoiceStop();
    delayMs(50);
    delayMs(150);
  }
  audioPlaying = false;
  buffersInProgress = 0;
}

void sapi4Close() {
  systemVoicesClose();
  sapi4Engine = false;
}

bool sapi5Open(int voice, int rate, int) {
  if (!systemVoicesOpen(configuredProvider(), kSapi5Events)) return false;
  size_t count = systemVoiceNames().size();
  if (count == 0) {
    systemVoicesClose();
    return false;
  }
  if (voice < 1 || size_t(voice) > count) voice = 1, rate = 0;
  if (!systemVoiceSelect(size_t(voice - 1))) {
    systemVoicesClose();
    return false;
  }
  systemVoiceSetRate(wordsPerMinuteOf(rate));
  return true;
}

void sapi5Speak(const std::string& text) {
  if (!systemVoiceSpeak(text.empty() ? " " : text)) messageBeep();
}

// A wait of 20 ms for the completion; still speaking wakes the waits
// (not in the earlier build).
bool sapi5Busy(int) {
  bool busy = systemVoiceSpeaking(20);
  if (busy && buildOptions().sapi5BusyWakesUp) consoleWakeUp();
  return busy;
}

void sapi5Stop() {
  systemVoiceStop();
  delayMs(50);
}

void sapi5Close() {
  while (sapi5Busy(0)) delayMs(300);
  systemVoicesClose();
}
