// Wall clock, monotonic clock and sleeping over the POSIX clocks.
// Owns the choice of clock source; nothing else.
#include "base/clock.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t kSecondNs = 1000000000;

int64_t nanosecondsOf(clockid_t id) {
    timespec now{};
    clock_gettime(id, &now);
    return static_cast<int64_t>(now.tv_sec) * kSecondNs + now.tv_nsec;
}

int64_t systemWallNs() { return nanosecondsOf(CLOCK_REALTIME); }
int64_t systemMonotonicNs() { return nanosecondsOf(CLOCK_MONOTONIC); }

// Starts on the system clocks; clockSetSource swaps it, and a null replacement restores them.
const ClockSource* source = &systemClockSource;

// Whole seconds rounded down, also before 1970.
time_t secondsOf(int64_t ns) {
    // Rounds toward minus infinity: -1500000000 ns gives -((1500000000 + 999999999) / 1000000000)
    // = -2, not -1.
    return static_cast<time_t>(ns >= 0 ? ns / kSecondNs : -((-ns + kSecondNs - 1) / kSecondNs));
}

int millisecondsOf(int64_t ns) {
    // Because secondsOf rounds down, the rest is 0 to 999 even before 1970: -1500000000 ns leaves
    // (-1500000000 + 2000000000) / 1000000 = 500.
    return static_cast<int>((ns - static_cast<int64_t>(secondsOf(ns)) * kSecondNs) / 1000000);
}

ClockTime timeOf(const tm& fields, int milliseconds) {
    return {fields.tm_hour, fields.tm_min, fields.tm_sec, milliseconds};
}

// Breaks the seconds down in the host's local time zone.
tm localFields(time_t seconds) {
    tm fields{};
    localtime_r(&seconds, &fields);
    return fields;
}

}  // namespace

const ClockSource systemClockSource = {systemWallNs, systemMonotonicNs};

void clockSetSource(const ClockSource* replacement) { source = replacement ? replacement : &systemClockSource; }

int64_t clockWallNs() { return source->wallNs(); }

ClockDate clockLocalDate() {
    tm fields = localFields(secondsOf(clockWallNs()));
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_wday};
}

ClockTime clockLocalTime() {
    int64_t now = clockWallNs();
    return timeOf(localFields(secondsOf(now)), millisecondsOf(now));
}

ClockTime clockUtcTime() {
    int64_t now = clockWallNs();
    time_t seconds = secondsOf(now);
    tm fields{};
    gmtime_r(&seconds, &fields);
    return timeOf(fields, millisecondsOf(now));
}

// A signal must not cut a pause short: sleep on for what is left.
void clockSleepMs(unsigned milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    // nanosleep writes what remains into left, so the retry after EINTR sleeps only the rest; any
    // other failure ends the wait.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Truncates toward zero, so 2999999 ns counts as 2 ms.
uint64_t clockMonotonicMs() { return static_cast<uint64_t>(source->monotonicNs() / 1000000); }
