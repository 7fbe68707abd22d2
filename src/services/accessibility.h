// What the scripts learn of other programs through the desktop's
// accessibility facility: the watch of focus and foreground changes with
// its ring of 100 events, the current object and the snapshot read from
// it.  Owns the ring, the current object, the snapshot, the role texts and
// the choice of backend; must not write or speak.
#pragma once

#include <string>

#include "platform/accessibility/accessibility_backend.h"

// The last reading.  Each reading empties the texts and the role; the
// location keeps its last values when the object gives none.
struct AccessibleSnapshot {
  std::string name, roleText, state, value;  // Windows-1252
  int role = 0;
  int left = 0, top = 0, width = 0, height = 0;
};
const AccessibleSnapshot& accessibleSnapshot();

// The watch: events come in while the program pumps, taken one at a time.
bool msaaStartMonitor();
void msaaStopMonitor();  // also lets go of the current object
// Takes the oldest event, makes its object the current one and reads it;
// false (snapshot untouched) when there is none, or its object is gone.
bool msaaNextEvent();
// The object at a screen point becomes the current one, and is read (the
// snapshot is emptied even when there is none); false when there is none.
bool msaaFromPoint(int x, int y);
void msaaReadCurrent();

// The Portuguese name of a role code; empty for 0 and unknown codes.
std::string accessibleRoleText(int role);

// Chosen at the first need: OUVINO_DESKTOP=none keeps to no bus at all
// (tests); otherwise the AT-SPI bus when it answers.
const AccessibilityBackend& accessibility();
// Replaces the backend (tests; null chooses again at the next need).  The
// ring and the current object are let go through the old one first.
void accessibilitySetBackend(const AccessibilityBackend* backend);

// No bus: the watch starts and stops without events, no point has an object.
extern const AccessibilityBackend noAccessibility;
