// The Portuguese engine's rhythm and melody: the prosody file (durations,
// word keys, intonation patterns, base pitch) and the voice's diphone list;
// the stages that cut a text into keyed words, give each an intonation
// pattern, and turn phoneme lines into MBROLA input lines.  Owns those
// tables and the registers of the last stage.
#pragma once

#include <string>
#include <vector>

// Sections "[DURAÇÃO]", "[CHAVES]" and "[PROSÓDIA]"; a malformed file shows
// its message (through the message sink) and gives false.
bool loadProsody(const std::string& fileName);
// Lines "a-b" (or "a b", ...): the diphones the voice has.
bool loadDiphoneList(const std::string& fileName);
void releaseDiphoneList();

// Where the loader's messages go: by default to the message box the speech
// layer installs as the program starts (written and spoken on the console,
// acknowledged with Enter); without it, to standard error.  A null sink
// goes back to the default.  Setting the box answers the one it replaces.
using ProsodyMessageSink = void (*)(const std::string& message);
void prosodySetMessageSink(ProsodyMessageSink sink);
ProsodyMessageSink prosodySetMessageBox(ProsodyMessageSink box);

// "[kk]word" entries (kk the word's key, "XX" when it has none; "[,,]," for
// a sign; "[--]" a sentence boundary), starting with "[--]".
std::vector<std::string> splitWords(const std::string& text);
// "ddd|word": the intonation pattern chosen from the keys of the entry and
// of its neighbours, "555" without one.
std::vector<std::string> assignPatterns(const std::vector<std::string>& entries, bool usePatterns);
// MBROLA lines "phoneme ms [position hz]...", marker lines as ";word"
// comments, a short pause or glide where the voice lacks a diphone.
std::vector<std::string> buildPhoneLines(const std::vector<std::string>& lines, double pitchFactor,
                                         double durationFactor);

// The tables as loaded (tests).
int prosodyBasePitch();
int phonemeDuration(const std::string& phoneme);
