// The waits and stops under every voice, and the nesting of requests.  Sound
// is the wave output's and the external voice's; a key waiting stops both,
// and the stop wakes the console's waits so that they see it at once.
#include "speech/speaking.h"

#include "console/backend.h"
#include "console/console.h"
#include "console/keys.h"
#include "base/speech_log.h"
#include "audio/wave_output.h"

namespace {

// The longest sleep of a wait whose end is told: should a notice be lost,
// the wait still looks again.
constexpr unsigned kToldWaitMs = 1000;

const ActiveVoiceOps* activeVoice = nullptr;
bool synthSpeechPending = true;
bool stopRequested = false;
int requestDepth = 0;

void logAtDepth(int depth, const std::string& kind, const std::string& text) {
  if (depth > 0 && !speechLogDetailed()) return;
  speechLog(std::string(2 * depth, ' ') + kind, text);
}

}  // namespace

void setActiveVoice(const ActiveVoiceOps* ops) { activeVoice = ops; }

// ---- waiting and stopping -----------------------------------------------------

bool isSpeaking() {
  if (keyPressed()) {
    stopSpeech();
    return false;
  }
  return waveIsPlaying() || (activeVoice && activeVoice->busy());
}

// The wave output's blocks are told done, and keys and stops wake the
// console, so while only the wave output plays the wait sleeps until one of
// them comes instead of waking every short time (a script's end message is
// about 25 wake-ups fewer).  An external voice's busy flag is asked, not
// told.
void waitWhileSpeaking() {
  while (isSpeaking()) {
    if (activeVoice) waitMessage();
    else waitMessage(kToldWaitMs);
  }
}

void waitSpeechEnd() {
  if (synthSpeechPending) waitWhileSpeaking();
  synthSpeechPending = false;
}

void stopSpeech() {
  speechLog("stop", "");
  waveStop();
  stopRequested = true;
  if (activeVoice) activeVoice->stop();
  consoleWakeUp();
}

void markSpeechPending() { synthSpeechPending = true; }
bool speechStopRequested() { return stopRequested; }
void clearSpeechStop() { stopRequested = false; }

void playWaveImage(uint8_t* image, size_t size) {
  waitSpeechEnd();
  wavePlayMemory(image, size);
  waitWhileSpeaking();
}

// ---- the nesting of requests ----------------------------------------------------

SpeechRequest::SpeechRequest() { ++requestDepth; }

SpeechRequest::SpeechRequest(const std::string& kind, const std::string& text) {
  ++requestDepth;
  logSpeechRequest(kind, text);
}

SpeechRequest::~SpeechRequest() { --requestDepth; }

bool speechRequestUnderway() { return requestDepth > 0; }

void logSpeechRequest(const std::string& kind, const std::string& text) { logAtDepth(requestDepth - 1, kind, text); }
void logSpeechStep(const std::string& kind, const std::string& text) { logAtDepth(requestDepth, kind, text); }
