// Shared libraries through the dynamic loader.  Owns nothing: each handle
// belongs to the caller that loaded it.
#include "platform/library/library.h"

#include <dlfcn.h>

#include "base/program.h"

// A name with a "/" is taken as it is; a bare name is looked for among
// the program's companions before the loader's own search.
LibraryHandle libraryLoad(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  if (fileName.find('/') != std::string::npos) return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string companion = programCompanionFolder() + "/" + fileName;
  if (LibraryHandle library = dlopen(companion.c_str(), RTLD_NOW | RTLD_LOCAL)) return library;
  return dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* librarySymbol(LibraryHandle library, const char* name) {
  return library ? dlsym(library, name) : nullptr;
}

void libraryUnload(LibraryHandle library) {
  if (library) dlclose(library);
}
