// The record of runtime options and the earlier build's values.
#include "base/build_options.h"

namespace {

// The one record every reader shares; it holds the struct's defaults, the current build, until
// setBuildOptions replaces it.
BuildOptions options;

}  // namespace

const BuildOptions& buildOptions() { return options; }

void setBuildOptions(const BuildOptions& chosen) { options = chosen; }

// Starts from the defaults and sets every field to the opposite of its default value, with
// brisaPiece 16000 instead of 64000, so none keeps the current build's value.
BuildOptions earlierBuildOptions() {
  BuildOptions earlier;
  earlier.earlierConfigLookup = true;
  earlier.videoFromWindowsFolder = true;
  earlier.mouseKeys = false;
  earlier.rightButtonMagnifier = true;
  earlier.lowVisionSettings = false;
  earlier.lettersFromWindowsFolder = true;
  earlier.batteryReport = false;
  earlier.sapi5BusyWakesUp = false;
  earlier.shellStartWaitsForSpeech = true;
  earlier.unlimitedReturnPause = true;
  earlier.menuEndsOnFunctionKeysOnly = true;
  earlier.waveLargeBlocks = true;
  earlier.waveDeviceSetting = false;
  earlier.waveFastFiles = false;
  earlier.waveStopCloses = true;
  earlier.brisaPiece = 16000;
  earlier.liaisonSkipsStressMark = false;
  earlier.ruleFileComments = false;
  return earlier;
}
