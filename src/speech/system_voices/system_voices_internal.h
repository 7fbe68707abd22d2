// What the system-voice providers share with the facility's front: the
// providers' tables, and the order of voices.
#pragma once

#include <string>
#include <vector>

#include "speech/system_voices/system_voices.h"

extern const VoiceProviderOps espeakVoiceProvider;
extern const VoiceProviderOps speechdVoiceProvider;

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
