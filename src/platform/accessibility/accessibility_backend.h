// The desktop's accessibility facility: the objects other programs show to
// assistive technology, the focus and window activation events about them,
// and the object under a screen point.  One backend is chosen at start-up
// (services/accessibility.cpp): the AT-SPI bus when one answers, else none.
// No AT-SPI or GLib type appears here; only the AT-SPI backend's own file
// includes their headers.
#pragma once

#include <string>

// An object of another program, held for as long as the holder keeps it;
// what it is belongs to the backend.
struct AccessibleObject;

// The events the watch reports, numbered as the scripts know them.
constexpr int kAccessibleForegroundEvent = 3;
constexpr int kAccessibleFocusEvent = 32773;

// What one reading of an object found.  Texts are Windows-1252.  role is
// the standard accessibility role code (push button 43, check box 44...),
// 0 when the object's role has none.
struct AccessibleFacts {
  bool located = false;  // the extents below were read
  int left = 0, top = 0, width = 0, height = 0;
  std::string name;
  int role = 0;
  bool checked = false, unavailable = false;
  bool hasValue = false;
  std::string value;
};

// Receives each event with a held object, which the receiver now owns.
using AccessibleEventSink = void (*)(int event, AccessibleObject* object);

struct AccessibilityBackend {
  const char* name;
  // Events arrive through the sink only while the program pumps.
  bool (*startWatch)(AccessibleEventSink sink);
  void (*stopWatch)();
  void (*pump)();  // hands over what has arrived; never blocks
  // The deepest object at a screen point, held; null when none.
  AccessibleObject* (*objectAt)(int x, int y);
  // Whether the object still answers (its program has not gone away).
  bool (*alive)(AccessibleObject* object);
  void (*read)(AccessibleObject* object, AccessibleFacts& facts);
  void (*release)(AccessibleObject* object);
};

// The AT-SPI bus, connected on the first call; null when there is no
// accessibility bus to reach (no session bus, no bus launcher) or the
// backend's module (libouvino_accessibility.so, loaded at that first call)
// is missing.
const AccessibilityBackend* atspiAccessibility();
// What that module gives through its entry.
struct AccessibilityModule {
  const AccessibilityBackend* (*connect)();
};
