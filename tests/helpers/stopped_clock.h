// A monotonic clock that never moves, for tests that must show a call waited
// for nothing: under it no pause measured on the clock can pass, so a call
// that returns did not wait, however slow the machine.  The wall clock runs.
#pragma once

#include "base/clock.h"

inline int64_t stoppedMonotonicNs() { return 0; }
inline int64_t runningWallNs() { return systemClockSource.wallNs(); }
inline const ClockSource stoppedClock = {runningWallNs, stoppedMonotonicNs};
