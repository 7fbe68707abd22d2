// The built-in diphone voice: the recorded voice's notation split into
// tokens, groups and unit names, each unit found by bisection in the index
// held in memory and its samples copied from the data file into the
// 64000-byte output buffer with pauses, word gaps and noise, and the buffer
// played through the waits below the voices (speaking).  Owns the index, the data file, the
// output buffer and the folders it read; loads the transcription's rules
// and aliases when it opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// 0 opened; 1 the letters or diphone folder or files missing; 2 the rule or
// alias file missing.
int diphoneOpen();
// Opens as diphoneOpen does but leaves the transcription's rule and alias
// files alone (0 or 1): for tests and the data tools, which speak notation
// written by hand and need only the units.
int diphoneOpenWithoutRules();
void diphoneClose();
// Speaks a notation text and waits until it has been played (or a key
// stopped it).
void diphoneSpeak(const std::string& text);

constexpr const char* kDiphoneDatabase = "DIFONES2";

// The folders as diphoneOpen read them, each ending in "\".
std::string diphoneLettersFolder();
std::string diphoneFolder();

// What the voice did since the last reset: units found in the index,
// short ones replaced by noise, longer ones that could be neither found nor
// split (nothing spoken), recordings played and recordings missing, and
// the samples produced.
struct DiphoneStats {
  long found = 0, noise = 0, dropped = 0, recordings = 0, missingRecordings = 0;
  long samples = 0;
};
DiphoneStats diphoneStats();
void diphoneResetStats();

// Where full buffers go: null (the default) plays them and waits
// (playWaveImage); tests and the data tools may take the samples instead.
using DiphonePlayer = void (*)(const uint8_t* samples, size_t count);
void diphoneSetPlayer(DiphonePlayer player);

// Told every name a group asks for, as written (recordings "_..." too),
// before it is looked up: the names the notation needs, not the smaller
// ones a missing name is split into.  For the data tools and their tests;
// null (the default) tells nobody.
using DiphoneNameWatcher = void (*)(const std::string& name);
void diphoneSetNameWatcher(DiphoneNameWatcher watcher);
