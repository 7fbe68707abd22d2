// The recorder's schedule: times of day as the user types them, the start
// and end they stand for, the waits for them (with the key that tells where
// things stand and Escape that cancels), the recording watched while it
// runs, and the report of what was written.  Owns the one schedule of the
// run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "h:m" or "h:m:s", one or two digits each, a time that a clock can show;
// blanks around it are allowed.  The second of the day, or -1.
int parseTimeOfDay(std::string_view text);
std::string timeOfDayText(int secondOfDay);  // "hh:mm:ss"
// "1 hora, 5 minutos e 3 segundos"; "0 segundos" for nothing.
std::string spokenDuration(int64_t seconds);

// When a schedule of start and end times of day, fixed at the wall time
// fixedNs, begins and ends: the start is its next coming (now included),
// the end the first coming after the start (a whole day when the two are
// equal).  Days count from the date of fixedNs.
struct ScheduleTimes {
  int64_t startNs = 0, endNs = 0;
  int startDay = 0, endDay = 0;
};
ScheduleTimes scheduleTimes(int64_t fixedNs, int startSecond, int endSecond);

// LE HORA: a time of day read with the speaking line editor, asked again
// until one is typed; a short form is completed and read back.
std::string readTimeOfDaySpoken();

// The recording stopped by itself before its end: the run then ends with 3.
bool recordingStoppedEarly();
// Back to no schedule (for tests).
void resetSchedule();
