// Placeholder until the recorded voice's transcription lands.
#include "tts/transcription.h"

// Both loaders read nothing and return false, so callers take their failure path; the two releases
// have nothing to free.
bool loadRecordedVoiceRules(const std::string&) { return false; }
void releaseRecordedVoiceRules() {}
bool loadRecordedVoiceAliases(const std::string&) { return false; }
void releaseRecordedVoiceAliases() {}
// Text and word come back exactly as given, whatever the stress flag says.
std::string transcribeForRecordedVoice(const std::string& text) { return text; }
std::string recordedVoicePreprocess(const std::string& text) { return text; }
std::string recordedVoiceMarkStress(const std::string& word, bool) { return word; }
