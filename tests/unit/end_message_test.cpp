// The message a script ends with ("Fim do script") is how a user who cannot
// see the screen knows the script has ended: the program ends only once all
// of it has sounded, as the voice makes it.  Spoken with the recorded voice
// the build made (where it could make it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "speech/diphone_voice.h"
#include "speech/synth.h"
#include "speech/transcription.h"
#include "temp_folder.h"

#ifdef RECORDED_VOICE_WORDS

namespace {

std::vector<uint8_t> made;

void keep(const uint8_t* samples, size_t count) { made.insert(made.end(), samples, samples + count); }

// What the voice makes of the message in this process, with the settings
// the program reads.
std::vector<uint8_t> endMessageSamples() {
  made.clear();
  readSpeechProfile(3);
  if (diphoneOpen() != 0) return made;
  diphoneSetPlayer(keep);
  diphoneSpeak(transcribeForRecordedVoice("Fim do script "));  // a phrase keeps its blank
  diphoneSetPlayer(nullptr);
  diphoneClose();
  return made;
}

TEST(EndMessage, IsHeardWholeBeforeTheProgramEnds) {
  TempFolder temp;
  ASSERT_TRUE(temp.enter("end_message"));
  // The profile a test process starts with, so reading it changes nothing.
  ASSERT_EQ(mkdir((temp.root + "/Ouvino").c_str(), 0700), 0);
  writeFile(temp.root + "/Ouvino/Ouvino.ini", "[SINTETIZADOR]\nCORTEFON3=400\nSOBRAFON3=0\nINTERPAL3=100\n");
  setenv("OUVINO_DRIVE_C", DATA_ROOT, 1);
  setenv("XDG_CONFIG_HOME", temp.root.c_str(), 1);
  std::vector<uint8_t> samples = endMessageSamples();
  writeFile(temp.root + "/empty.cmd", "");
  std::string heardFile = temp.root + "/heard.raw";
  std::string command = "OUVINO_CONSOLE=headless OUVINO_AUDIO=capture:'" + heardFile + "' '" + ROTELA_BINARY +
                        "' empty.cmd < /dev/null > screen 2>&1";
  int status = std::system(command.c_str());
  std::string heard = readFile(heardFile), screen = readFile(temp.root + "/screen");
  unsetenv("OUVINO_DRIVE_C");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(temp.leave());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << screen;
  EXPECT_EQ(screen.rfind("Fim do script", 0), 0u) << screen;
  ASSERT_GT(samples.size(), 8192u) << "the message fills more than one of the output's blocks";
  // The sound output makes the last byte of a block shorter than the rest silent.
  ASSERT_EQ(heard.size(), samples.size());
  EXPECT_EQ(heard.compare(0, heard.size() - 1, reinterpret_cast<const char*>(samples.data()), samples.size() - 1), 0);
  EXPECT_EQ(uint8_t(heard.back()), 128);
}

}  // namespace

#endif
