// One whole process of the Portuguese engine, as brisa_bench times it next
// to an espeak-ng process: opens the engine on the voice folder, speaks one
// text and writes it as a wave to standard output, samples as they come.
// It speaks at the voice's own durations, so both engines make about the
// same length of speech from a text and their figures compare.
//
//   brisa_say VOICE_FOLDER TEXT          (TEXT in UTF-8)
#include <cstdio>
#include <string>

#include "base/codepage.h"
#include "tts/brisa.h"
#include "tts/mbrola_driver.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: brisa_say VOICE_FOLDER TEXT\n");
    return 2;
  }
  std::string folder = argv[1];
  mbrolaSetLibraryName(MBROLA_LIBRARY);
  brisaSetOutputFile("/dev/stdout");
  bool ok = brisaOpen(folder + "/br4", folder + "/portug.nrl", folder + "/portug.exc", folder + "/portug.abr",
                      folder + "/portug.pro", folder + "/portug.dfn");
  brisaSetFactors(1.0, 1.0);  // durations as the voice has them: as long as espeak-ng's at its default rate
  ok = ok && brisaSpeak(utf8ToAnsi(argv[2]));
  brisaClose();
  return ok ? 0 : 1;
}
