// SENSOR: a matrix of up to 32 contacts on the first parallel port, read
// through the port library (libinpout32.so, loaded at the first SENSOR).
#pragma once

// The file the port library is loaded from: the program's folder first,
// then the system's library path.
extern const char* const kPortLibrary;

// Tests: forget the library and the scan, and load the library from name
// (a path) instead of kPortLibrary.
void resetSensor(const char* libraryName = kPortLibrary);
