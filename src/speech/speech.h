// The speech front end: every text written is also spoken.  Texts go to the
// external synthesizer when one is open, else to the built-in voice
// (numbers as recorded number words, words through the diphone voice, other
// characters as letter recordings); recorded messages, the click and the
// beep; any key silences speech.  Every request is also told to the speech
// log (OUVINO_SPEECH_LOG).  Starting speech opens the voices in their order
// (the settings, the built-in voice, the external one); closing it waits,
// stops and closes them.  Must not touch the interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/codepage.h"  // upperAnsi, once here
#include "base/speech_log.h"  // speechLog, for every caller that makes a sound
#include "speech/messages.h"  // playMessage, for every caller of the front
#include "speech/speaking.h"  // the waits and the stop, for every caller of the front

// speed 0 (or out of 1..5) takes the configured speed; the sounds folder
// gets a trailing "\" when it is not empty.  The built-in voice must open:
// without it the program says why and ends.
void initSpeech(int speed, const std::string& soundsFolder);
void closeSpeech();

void sayText(const std::string& text);
void sayLine(const std::string& text);
void sayNumber(int32_t n);
void speakText(const std::string& text);
void spellText(const std::string& text);
void speakChar(uint8_t c);
void clickSound();
void beepSound();
uint8_t readKeySpoken();
void speakBattery();
void dialTones(const std::string& text);

// With timing off the punctuation pauses and the gaps between dial tones
// are logged but not waited for: the fuzz targets run thousands of texts a
// second and hear none of them.
void setSpeechTiming(bool on);

// Whether typed characters are spoken (the line editor's F4).
bool echoTyping();
void setEchoTyping(bool on);
