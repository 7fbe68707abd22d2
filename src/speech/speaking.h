// Below every voice: whether speech or sound is still going, the waits for
// it to end, the stop a key makes at once, the playing of a wave image from
// memory, and the nesting of speech requests with their lines in the speech
// log.  The external voice in use reaches it only through its busy and its
// stop, given by the voice chooser while that voice is open, so that the
// voices, the messages and the front end all wait and stop through here.
// Owns the stop flag, the pending-speech mark, the request depth and the
// active voice's operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The external voice in use: busy (the window's messages pumped first) and
// stop (the voice silenced where it has something to silence).
struct ActiveVoiceOps {
  bool (*busy)();
  void (*stop)();
};
// Null (the start) leaves speech to the built-in voice and the wave output.
void setActiveVoice(const ActiveVoiceOps* ops);

// False once a key is waiting, which stops speech first.
bool isSpeaking();
// Waits (keeping the window alive) until speech and sound end or a key stops them.
void waitWhileSpeaking();
// Waits only when the external voice was handed a text since the last wait.
void waitSpeechEnd();
void stopSpeech();

// The external voice was handed a text: the next sound waits for it first.
void markSpeechPending();
// Whether stopSpeech came since the last clearSpeechStop (a text being
// walked ends there).
bool speechStopRequested();
void clearSpeechStop();

// Plays a RIFF/WAVE image from memory and waits until it has sounded or a
// key stopped it (the click, the beep and the diphone voice).
void playWaveImage(uint8_t* image, size_t size);

// A speech request and the requests it makes in turn: only the outermost
// is logged, unless detail is on.  With a kind, its line is logged at once;
// without, the request logs it when it knows (logSpeechRequest), or never.
struct SpeechRequest {
  SpeechRequest();
  SpeechRequest(const std::string& kind, const std::string& text);
  ~SpeechRequest();
};
// Whether a request is being made: what runs inside one (a pump while its
// text is handed to a voice) would have its own speech logged as a step.
bool speechRequestUnderway();
// The line of the request being made (the innermost one).
void logSpeechRequest(const std::string& kind, const std::string& text);
// What the request being made does inside (detail only).
void logSpeechStep(const std::string& kind, const std::string& text);
