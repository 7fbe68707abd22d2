// The machine's speech engines behind one facility, standing for the
// speech API's voice objects: list the voices, select one, set rate and
// pitch, speak a text without waiting, tell whether it still speaks, stop
// at once.  Providers: espeak-ng (the default; it synthesizes on a thread of
// its own and plays through the audio facility's voice output, so the
// configured device, the test capture and a stop's silence hold for it) and
// speech-dispatcher (the service plays the sound itself).
//
// Events come from the provider's thread; a handler may only change flags
// and wake the main thread.  Everything else belongs to the main thread.
#pragma once

#include <string>
#include <vector>

enum class VoiceProvider { Espeak, SpeechDispatcher };

struct SystemVoiceEvents {
  void (*textStarted)() = nullptr;   // a text was taken up
  void (*audioStarted)() = nullptr;  // its sound began
  void (*audioStopped)() = nullptr;  // its sound ended (played out or stopped)
  void (*textDone)() = nullptr;      // the text is finished
};

// False when the provider cannot be reached (no library, no service).
bool systemVoicesOpen(VoiceProvider provider, const SystemVoiceEvents& events);
void systemVoicesClose();
bool systemVoicesOpened();

// The voices' names (Windows-1252): the Brazilian Portuguese voice first,
// then the others by name, so that voice 1 is Portuguese.
std::vector<std::string> systemVoiceNames();
bool systemVoiceSelect(size_t index);
// Words per minute; 0 keeps the voice's normal rate.
void systemVoiceSetRate(int wordsPerMinute);
// The voice's base pitch in hertz; 0 keeps its own.
void systemVoiceSetPitch(int hertz);
// The normal rate, in words per minute.
int systemVoiceNormalRate();
// Queues a text (Windows-1252) after those still speaking; false when the
// engine refused it.
bool systemVoiceSpeak(const std::string& text);
// True while a text waits, is synthesized or still sounds; waits up to
// timeoutMs for the speaking to end first.
bool systemVoiceSpeaking(int timeoutMs = 0);
// Stops at once: the sound is cut and the waiting texts are dropped.
void systemVoiceStop();

// A provider is a table of these operations.
struct VoiceProviderOps {
  bool (*open)(const SystemVoiceEvents& events);
  void (*close)();
  std::vector<std::string> (*names)();
  bool (*select)(size_t index);
  void (*setRate)(int wordsPerMinute);
  void (*setPitch)(int hertz);
  bool (*speak)(const std::string& ansiText);
  bool (*speaking)(int timeoutMs);
  void (*stop)();
};
// Tests: the provider every open takes from now on (null: the real ones).
void systemVoicesUseProvider(const VoiceProviderOps* provider);
