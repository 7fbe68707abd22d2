// Shared libraries loaded by name at run time (the synthesizer, the port
// driver): the program's companion folder is searched first (its own
// folder, or lib/fitagrav once installed), then the system's library path.
// Handles are opaque; nothing here knows what a library does.
#pragma once

#include <string>

using LibraryHandle = void*;

// nullptr when the library is found nowhere or cannot be loaded.
LibraryHandle libraryLoad(const std::string& fileName);
// The address of an exported name; nullptr when the library lacks it.
void* librarySymbol(LibraryHandle library, const char* name);
void libraryUnload(LibraryHandle library);
