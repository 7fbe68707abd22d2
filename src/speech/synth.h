// Choosing and driving the voices: the speech settings read at start-up
// (speed profile, low-vision magnifier, the folders, the external
// synthesizer), the external back-end opened when the configuration asks
// for one, and the routing of speak, busy, stop and close to it.  While it
// is open the waits and stops below the voices reach it through its busy
// and stop.  Owns the profile, the synthesizer state and the engine's file
// names.
#pragma once

#include <string>

// What start-up reads before any voice opens: the engine's file names, the
// low-vision settings, the legacy lookup (LEGADO) and the profile of the
// speed chosen, which it answers (0 or out of 1..5 takes the configured one).
int readSpeechSettings(int speed);
// The sounds folder given (a trailing "\" added unless empty) and the
// configured letters folder, for the messages.
void readSpeechFolders(const std::string& soundsFolder);
// Opens the back-end the configuration asks for, if any (synthActive tells).
void openExternalSynthesizer();
void closeExternalSynthesizer();

// The speech profile (section SINTETIZADOR, keys ending in the speed
// number), in samples for the voice and milliseconds for the pauses.
struct SpeechProfile {
  int cut = 400, keep = 0, wordGap = 100;
  int periodPause = 250, commaPause = 150, colonPause = 200;
};
const SpeechProfile& speechProfile();
void readSpeechProfile(int speed);
int speechSpeed();  // the profile number in use (1..5)

bool synthActive();
int synthKind();  // SERVFALA TIPOSAPI: 3 Brisa, 4 SAPI 4, 54 SAPI 5.4, other SAPI 5
bool synthOpen(int voice, int speed, int pitch, int kind);
void synthSpeak(const std::string& text);
bool synthBusy(int flag);
void synthStop();
void synthClose();

// The Portuguese engine's files, built at start-up from BRISATTS.
struct BrisaFiles {
  std::string database, folder, base;
  std::string rules() const { return folder + base + ".nrl"; }
  std::string exceptions() const { return folder + base + ".exc"; }
  std::string abbreviations() const { return folder + base + ".abr"; }
  std::string prosody() const { return folder + base + ".pro"; }
  std::string diphones() const { return folder + base + ".dfn"; }
};
const BrisaFiles& brisaFiles();
