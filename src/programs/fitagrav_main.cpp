// fitagrav: the scheduled stream recorder, a Rotela interpreter carrying one
// script.  Built twice: EARLIER_BUILD (set by the build, 0 or 1) makes
// fitagrav-anterior, the same program with the earlier runtime's options.
#include <sys/stat.h>

#include "interpreter/entry.h"
#include "base/build_options.h"
#include "base/paths.h"

// The script records into "records\<name>" of the current folder; without
// that folder ffmpeg would fail and the recording be lost without a word.
static void ensureRecordsFolder() {
  if (!folderExists("records")) mkdir(hostPath("records").c_str(), 0777);
}

int main(int argc, char** argv) {
  if (EARLIER_BUILD) setBuildOptions(earlierBuildOptions());
  startRuntime(argc, argv);
  ensureRecordsFolder();
  initInterpreter("fitagrav");
  storeScript(recorderScript());
  return finishRuntime(reportOutcome());
}
