// The recorded messages, played through the wave output once the external
// voice has said what it was given.
#include "speech/messages.h"

#include "base/paths.h"
#include "speech/speaking.h"
#include "audio/wave_output.h"

namespace {

std::string soundsFolderName;
std::string lettersFolderName = "c:\\lumio\\som\\letras\\";

std::string folderFor(const std::string& name) {
  return !name.empty() && name[0] == '_' ? lettersFolder() : soundsFolder();
}

}  // namespace

bool messageExists(const std::string& name) { return fileExists(folderFor(name) + name + ".wav"); }

void playMessage(const std::string& name) {
  SpeechRequest request;
  waitSpeechEnd();
  logSpeechRequest("play", name);
  wavePlayFile(folderFor(name) + name + ".wav");
}

void setSpeechFolders(const std::string& sounds, const std::string& letters) {
  soundsFolderName = sounds;
  lettersFolderName = letters;
}

std::string soundsFolder() { return soundsFolderName; }
std::string lettersFolder() { return lettersFolderName; }
