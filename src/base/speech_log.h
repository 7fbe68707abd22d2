// The speech log: one line per request, UTF-8, appended and flushed at once
// to the host file named by OUVINO_SPEECH_LOG (read at the first line).
// Owns the log's descriptor and its detail flag.  It sits below the console
// and the sounds so that every module that makes a sound (the speech front
// end, tones, the PC speaker's beeps, the console's choice of backend) tells
// it here; which lines the speech front end writes is told in speech.cpp.
#pragma once

#include <string>

// One line: the kind, then the text (Windows-1252) with its control bytes
// escaped.  Nothing is written while no log is open.
void speechLog(const std::string& kind, const std::string& ansiText);
// Sends the log to this host file from now on ("" stops logging).
void speechLogOpen(const std::string& hostFile);
// With detail on, what a request does inside (the numbers, the voice's
// notation, the pauses, the recordings it plays) is logged too, each line
// indented by two blanks a level (OUVINO_SPEECH_LOG_DETAIL=1 at start).
void speechLogDetail(bool on);
bool speechLogDetailed();
