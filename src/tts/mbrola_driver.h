// The diphone synthesizer's library, loaded by name when the Portuguese
// engine opens: the 23 calls of its interface bound, the eight the engine
// uses callable.  Owns the library handle and the bound addresses.
#pragma once

#include <string>

struct MbrolaCalls {
  int (*init)(const char* database);
  int (*write)(const char* text);
  int (*flush)();
  int (*read)(short* buffer, int maxSamples);
  void (*close)();
  int (*reset)();
  int (*lastError)();
  void (*setNoError)(int noError);
};

// Loads the library (beside the program, then the system's search) and
// binds every name; false, with nothing held, when the library or any one
// name is missing.
bool mbrolaLoad();
void mbrolaUnload();
bool mbrolaLoaded();
// Valid while loaded.
const MbrolaCalls& mbrola();
// The library mbrolaLoad looks for: "libmbrola.so" unless a test names another.
void mbrolaSetLibraryName(const std::string& fileName);
