// Wall clock, monotonic clock and sleeping.  Local time for the program's
// clock functions, UTC for seeding the random generator.  The two clocks
// come from a source that tests may replace with one of their own.
#pragma once

#include <cstdint>

struct ClockDate { int year, month, day, weekday; };          // weekday 0 = Sunday
struct ClockTime { int hour, minute, second, millisecond; };

// Where the time comes from: the wall clock in nanoseconds since 1970 UTC
// (it may be stepped back or forward) and a monotonic clock in nanoseconds.
struct ClockSource {
    int64_t (*wallNs)();
    int64_t (*monotonicNs)();
};
extern const ClockSource systemClockSource;
void clockSetSource(const ClockSource* source);  // null: the system's clocks

ClockDate clockLocalDate();
ClockTime clockLocalTime();
ClockTime clockUtcTime();
int64_t clockWallNs();
uint64_t clockMonotonicMs();
// Sleeps on the system's clock whatever the source: only for waits that
// have no other way to pass the time.
void clockSleepMs(unsigned milliseconds);
