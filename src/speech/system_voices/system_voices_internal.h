// What the system-voice providers share with the facility's front: the
// order of voices.  Each provider is a module of its own
// (libouvino_voice_espeak.so, libouvino_voice_speechd.so) whose entry gives
// its table, loaded when it is first opened.
#pragma once

#include <string>
#include <vector>

#include "speech/system_voices/system_voices.h"

// A voice as a provider lists it: what it is selected by, its shown name
// (UTF-8) and its language code.
struct ListedVoice {
  std::string id, name, language;
};
// Brazilian Portuguese first, then by name.
void orderVoices(std::vector<ListedVoice>& voices);

// Words per minute of the voices' normal rate, and pitch of their base.
constexpr int kNormalRate = 175;
constexpr int kNormalPitchHz = 118;
