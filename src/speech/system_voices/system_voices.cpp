// The system-voice facility's front: the provider chosen at open and the
// order of voices every provider lists them in.  Owns the choice only.
#include "speech/system_voices/system_voices.h"

#include <algorithm>
#include <cctype>

#include "platform/library/library.h"
#include "speech/system_voices/system_voices_internal.h"

namespace {

// The provider open now; it is set only after a successful open, and while it is null every call
// below does nothing or answers false or empty.
const VoiceProviderOps* provider = nullptr;
// When set, each open takes this table instead of loading a module.
const VoiceProviderOps* testProvider = nullptr;

// Underscores become hyphens and letters are lower-cased, so "pt_BR" and "PT-br" both count as
// Brazilian.
bool brazilian(const std::string& language) {
  std::string code;
  for (char c : language) code += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return code == "pt-br";
}

std::string lowered(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

void orderVoices(std::vector<ListedVoice>& voices) {
  std::stable_sort(voices.begin(), voices.end(), [](const ListedVoice& a, const ListedVoice& b) {
    // Brazilian voices come before all others; within each group names compare case-blind, and
    // stable_sort keeps equal names in their listed order.
    if (brazilian(a.language) != brazilian(b.language)) return brazilian(a.language);
    return lowered(a.name) < lowered(b.name);
  });
}

bool systemVoicesOpen(VoiceProvider choice, const SystemVoiceEvents& events) {
  // Any provider already open is closed first, so a failed open leaves none open.
  systemVoicesClose();
  const char* module = choice == VoiceProvider::SpeechDispatcher ? "voice_speechd" : "voice_espeak";
  const VoiceProviderOps* chosen =
      testProvider ? testProvider : static_cast<const VoiceProviderOps*>(libraryBackend(module));
  // A module that does not load, or a provider that refuses to open, leaves provider null.
  if (!chosen || !chosen->open(events)) return false;
  provider = chosen;
  return true;
}

void systemVoicesClose() {
  if (provider) provider->close();
  provider = nullptr;
}

bool systemVoicesOpened() { return provider != nullptr; }

std::vector<std::string> systemVoiceNames() { return provider ? provider->names() : std::vector<std::string>{}; }
bool systemVoiceSelect(size_t index) { return provider && provider->select(index); }
void systemVoiceSetRate(int wordsPerMinute) {
  if (provider) provider->setRate(wordsPerMinute);
}
void systemVoiceSetPitch(int hertz) {
  if (provider) provider->setPitch(hertz);
}
// Answered even when no provider is open.
int systemVoiceNormalRate() { return kNormalRate; }
bool systemVoiceSpeak(const std::string& text) { return provider && provider->speak(text); }
bool systemVoiceSpeaking(int timeoutMs) { return provider && provider->speaking(timeoutMs); }
void systemVoiceStop() {
  if (provider) provider->stop();
}

void systemVoicesUseProvider(const VoiceProviderOps* chosen) { testProvider = chosen; }
