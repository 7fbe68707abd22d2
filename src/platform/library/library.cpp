// Shared libraries through the dynamic loader.  Each handle belongs to the
// caller that loaded it, but the backend modules', which stay loaded.
#include "platform/library/library.h"

#include <dlfcn.h>

#include <map>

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

const void* libraryBackend(const char* name) {
  // A missing module is looked for once: the facility fails each time after.
  static std::map<std::string, const void*> loaded;
  auto known = loaded.find(name);
  if (known != loaded.end()) return known->second;
  const void* ops = nullptr;
  if (LibraryHandle module = libraryLoad("libouvino_" + std::string(name) + ".so")) {
    using Entry = const void* (*)();
    if (auto entry = reinterpret_cast<Entry>(librarySymbol(module, "ouvino_backend"))) ops = entry();
    if (!ops) libraryUnload(module);
  }
  loaded[name] = ops;
  return ops;
}
