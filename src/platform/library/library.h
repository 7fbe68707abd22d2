// Shared libraries loaded by name at run time (the synthesizer, the port
// driver, the backends built as modules of their own): the program's
// companion folder is searched first (its own folder, or lib/fitagrav once
// installed), then the system's library path.  Handles are opaque; nothing
// here knows what a library does.  Owns the backend modules once loaded.
#pragma once

#include <string>

using LibraryHandle = void*;

// nullptr when the library is found nowhere or cannot be loaded.
LibraryHandle libraryLoad(const std::string& fileName);
// The address of an exported name; nullptr when the library lacks it.
void* librarySymbol(LibraryHandle library, const char* name);
void libraryUnload(LibraryHandle library);

// A backend that brings heavy libraries of its own is built as a module,
// libouvino_<name>.so, so that the programs load those libraries only when
// a script first needs that backend.  Its one exported entry,
// ouvino_backend(), gives the facility's table of operations.  Loaded at the
// first call and kept to the end; nullptr (at every call) when the module is
// missing, cannot be loaded or lacks the entry.
const void* libraryBackend(const char* name);
// How a backend module defines its entry.
#define OUVINO_BACKEND_ENTRY extern "C" __attribute__((visibility("default"))) const void* ouvino_backend()
