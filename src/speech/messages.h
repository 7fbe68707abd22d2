// The program's recorded messages: the sounds folder's and the "_"
// recordings of the letters folder, found and played by name.  Owns the two
// folders, set as speech starts.
#pragma once

#include <string>

bool messageExists(const std::string& name);
// Waits for the external voice's text first, then plays the recording.
void playMessage(const std::string& name);

// The folders of the program's messages and of the "_" recordings, set by
// initSpeech (each ends in "\" unless empty).
void setSpeechFolders(const std::string& sounds, const std::string& letters);
std::string soundsFolder();
std::string lettersFolder();
