// Shared libraries through the dynamic loader.  Each handle belongs to the
// caller that loaded it, but the backend modules', which stay loaded.
#include "platform/library/library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "base/program.h"

namespace {

// The folders the loader searches for the program itself: its run path,
// LD_LIBRARY_PATH and the system's.  A bare name given to dlopen is looked
// for from the run path of whoever called dlopen, and where a runtime
// stands in for dlopen (the sanitizers') that caller is the runtime, whose
// run path does not lead to the program's own libraries.
std::vector<std::string> programSearchFolders() {
  std::vector<std::string> folders;
  void* self = dlopen(nullptr, RTLD_NOW);
  Dl_serinfo size{};
  if (!self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) return folders;
  std::vector<char> buffer(size.dls_size);
  auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
  if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) != 0 || dlinfo(self, RTLD_DI_SERINFO, info) != 0) return folders;
  for (unsigned i = 0; i < info->dls_cnt; i++) folders.push_back(info->dls_serpath[i].dls_name);
  return folders;
}

// A name with a "/" is taken as it is; a bare name is looked for among
// the program's companions, then along the program's own search path,
// before the loader's own search.
LibraryHandle loadLibrary(const std::string& fileName, int binding) {
  if (fileName.empty()) return nullptr;
  if (fileName.find('/') != std::string::npos) return dlopen(fileName.c_str(), binding | RTLD_LOCAL);
  std::string companion = programCompanionFolder() + "/" + fileName;
  if (LibraryHandle library = dlopen(companion.c_str(), binding | RTLD_LOCAL)) return library;
  for (const std::string& folder : programSearchFolders()) {
    std::string path = folder + "/" + fileName;
    if (access(path.c_str(), R_OK) != 0) continue;
    if (LibraryHandle library = dlopen(path.c_str(), binding | RTLD_LOCAL)) return library;
  }
  return dlopen(fileName.c_str(), binding | RTLD_LOCAL);
}

}  // namespace

LibraryHandle libraryLoad(const std::string& fileName) { return loadLibrary(fileName, RTLD_NOW); }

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
  // A module brings many libraries (SDL's sound alone brings 57 objects,
  // most of them for its video), and binding all their calls at load is
  // about a sixth of the instructions of a script that only says its end
  // message: they bind when first called.  The module itself is linked to
  // bind its own references at load, so one the program lacks still fails
  // the load here.
  if (LibraryHandle module = loadLibrary("libouvino_" + std::string(name) + ".so", RTLD_LAZY)) {
    using Entry = const void* (*)();
    if (auto entry = reinterpret_cast<Entry>(librarySymbol(module, "ouvino_backend"))) ops = entry();
    if (!ops) libraryUnload(module);
  }
  loaded[name] = ops;
  return ops;
}
