// The synthesizer's library: loading, binding and unloading.  Owns the
// handle and the call table; knows nothing of phonemes or audio.
#include "tts/mbrola_driver.h"

#include "platform/library/library.h"

namespace {

const char* const kNames[] = {
    "init_MBR",         "init_rename_MBR",    "write_MBR",          "flush_MBR",          "read_MBR",
    "readtype_MBR",     "close_MBR",          "reset_MBR",          "lastError_MBR",      "lastErrorStr_MBR",
    "setNoError_MBR",   "getNoError_MBR",     "setFreq_MBR",        "getFreq_MBR",        "setVolumeRatio_MBR",
    "getVolumeRatio_MBR", "getVersion_MBR",   "getDatabaseInfo_MBR", "setParser_MBR",     "init_Phone",
    "reset_Phone",      "close_Phone",        "appendf0_Phone"};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

std::string libraryName = "libmbrola.so";
LibraryHandle library = nullptr;
void* bound[kNameCount];
MbrolaCalls calls;

template <typename Call>
void take(Call& call, int index) {
  call = reinterpret_cast<Call>(bound[index]);
}

void fillCalls() {
  take(calls.init, 0);
  take(calls.write, 2);
  take(calls.flush, 3);
  take(calls.read, 4);
  take(calls.close, 6);
  take(calls.reset, 7);
  take(calls.lastError, 8);
  take(calls.setNoError, 10);
}

}  // namespace

// A second load takes a new reference; each unload gives back the one held then.
bool mbrolaLoad() {
  LibraryHandle loaded = libraryLoad(libraryName);
  if (!loaded) return false;
  for (int i = 0; i < kNameCount; ++i) {
    bound[i] = librarySymbol(loaded, kNames[i]);
    if (bound[i]) continue;
    libraryUnload(loaded);
    library = nullptr;
    return false;
  }
  library = loaded;
  fillCalls();
  return true;
}

void mbrolaUnload() {
  if (!library) return;
  libraryUnload(library);
  library = nullptr;
}

bool mbrolaLoaded() { return library != nullptr; }

const MbrolaCalls& mbrola() { return calls; }

void mbrolaSetLibraryName(const std::string& fileName) { libraryName = fileName; }
