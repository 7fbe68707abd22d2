// The speech front end: every text written is also spoken.  Texts go to the
// external synthesizer when one is open, else to the built-in voice
// (numbers as recorded number words, words through the diphone voice, other
// characters as letter recordings); recorded messages, the click and the
// beep; any key silences speech.  Every request is also told to the speech
// log (OUVINO_SPEECH_LOG).  Must not touch the interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/codepage.h"  // upperAnsi, once here
#include "base/speech_log.h"  // speechLog, for every caller that makes a sound

void sayText(const std::string& text);
void sayLine(const std::string& text);
void sayNumber(int32_t n);
void speakText(const std::string& text);
void spellText(const std::string& text);
void speakChar(uint8_t c);
bool isSpeaking();
// Waits (keeping the window alive) until speech and sound end or a key stops them.
void waitWhileSpeaking();
void waitSpeechEnd();
void stopSpeech();
bool messageExists(const std::string& name);
void playMessage(const std::string& name);
void clickSound();
void beepSound();
uint8_t readKeySpoken();
void speakBattery();
void dialTones(const std::string& text);

// A speech request made by another module (the time, the date): its line in
// the speech log, and what it plays in turn logged only with detail.
struct SpeechRequest {
  SpeechRequest(const std::string& kind, const std::string& text);
  ~SpeechRequest();
};

// Plays a RIFF/WAVE image from memory and waits until it has sounded or a
// key stopped it (the click, the beep and the diphone voice).
void playWaveImage(uint8_t* image, size_t size);

// With timing off the punctuation pauses and the gaps between dial tones
// are logged but not waited for: the fuzz targets run thousands of texts a
// second and hear none of them.
void setSpeechTiming(bool on);

// Whether typed characters are spoken (the line editor's F4).
bool echoTyping();
void setEchoTyping(bool on);

// The folders of the program's messages and of the "_" recordings, set by
// initSpeech (each ends in "\" unless empty).
void setSpeechFolders(const std::string& sounds, const std::string& letters);
std::string soundsFolder();
std::string lettersFolder();
