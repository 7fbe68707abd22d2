// Brisa, the Portuguese text-to-speech engine: its start-up with the
// synthesizer's voice and the five language files, the factors of pitch and
// duration, and the speaking of a text through the stages (normalization,
// words and patterns, letter rules, phone lines) and the synthesizer, whose
// samples are played or written to a wave file.
#pragma once

#include <string>

// A non-empty name makes the next brisaOpen write audio to that file.
void brisaSetOutputFile(const std::string& fileName);
// Empty names take the defaults ("br4", "portug.nrl", "portug.exc",
// "portug.abr", "portug.pro", "portug.dfn").  The callers call brisaClose
// after a failed open too.
bool brisaOpen(const std::string& database, const std::string& rulesFile, const std::string& exceptionsFile,
               const std::string& abbreviationsFile, const std::string& prosodyFile,
               const std::string& diphoneListFile);
void brisaSetFactors(double pitchFactor, double durationFactor);
// False when the synthesizer refused a line or the file could not be
// written; returns once every sample is queued or written.
bool brisaSpeak(const std::string& text);
bool brisaIsBusy();
void brisaStop();
void brisaClose();
// The message of the last failed start-up step.
std::string brisaLastError();
