// The backends built as modules: the programs link none of their libraries,
// each module is found and gives its table, and a missing one is no table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/library/library.h"
#include "platform/midi/midi.h"

namespace {

// The shared libraries a program names to the dynamic loader.
std::string neededLibraries(const char* program) {
  std::string command = std::string("readelf -d '") + program + "'", out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[512];
  while (fgets(line, sizeof line, pipe))
    if (std::string(line).find("(NEEDED)") != std::string::npos) out += line;
  pclose(pipe);
  return out;
}

TEST(BackendModules, TheProgramsLinkNoneOfTheModulesLibraries) {
  for (const char* program : {ROTELA_BINARY, FITAGRAV_BINARY}) {
    std::string needed = neededLibraries(program);
    ASSERT_NE(needed.find("libtlsponte"), std::string::npos) << program << ":\n" << needed;
    for (const char* library : {"libfluidsynth", "libatspi", "libXtst", "libsndfile", "libjpeg", "libbrlapi", "libespeak", "libspeechd",
                                "libSDL2", "libfontconfig", "libX11"})
      EXPECT_EQ(needed.find(library), std::string::npos) << program << " needs " << library << ":\n" << needed;
  }
}

TEST(BackendModules, EachModuleGivesItsTableAndAMissingOneNone) {
  auto midi = static_cast<const MidiSynthOps*>(libraryBackend("midi"));
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(libraryBackend("midi"), midi);  // loaded once
  EXPECT_EQ(midi->fileOpen("/nenhum/arquivo.mid"), -1);
  for (const char* name : {"accessibility", "desktop", "media", "braille", "audio", "jpeg", "voice_espeak", "voice_speechd",
                             "window"}) EXPECT_NE(libraryBackend(name), nullptr) << name;
  EXPECT_EQ(libraryBackend("nenhum"), nullptr);
  EXPECT_EQ(libraryBackend("nenhum"), nullptr);
}

// The libraries a module brings bind as their calls are first made, but the
// module's own references bind as it loads: one the program lacks fails the
// load, where the facility fails as without its device, and never the call.
TEST(BackendModules, AModuleNeedingWhatTheProgramLacksDoesNotLoad) {
  EXPECT_EQ(libraryBackend("unbound"), nullptr);
}

}  // namespace
