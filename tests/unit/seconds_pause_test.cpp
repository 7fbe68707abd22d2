// ESPERA's whole seconds against a clock of the test's own: the pauses pass
// no real time, the console's waits move the clock on (late by a few
// milliseconds, as on a loaded machine), and the wall clock may be stepped.
// A loop of "espera 1" and "seja h hora" must read every second once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "interpreter/store.h"
#include "interpreter/values.h"
#include "base/clock.h"

namespace {

constexpr int64_t kMs = 1000000, kSecond = 1000 * kMs;
// 2026-12-11 10:00:00 UTC: a whole second, so phases are easy to set.
constexpr int64_t kEpoch = 1796983200LL * kSecond;

struct FakeClock {
  int64_t wall = kEpoch, mono = 0;
  int64_t maxLateMs = 0;     // each wait wakes up to this much late
  uint32_t seed = 1;
  int64_t stepAt = -1, step = 0;  // the wall clock jumps by step once mono reaches stepAt
};
FakeClock fake;

int64_t fakeWall() { return fake.wall; }
int64_t fakeMono() { return fake.mono; }
const ClockSource fakeSource = {fakeWall, fakeMono};

void advance(int64_t ns) {
  bool stepping = fake.stepAt >= 0 && fake.mono < fake.stepAt && fake.mono + ns >= fake.stepAt;
  fake.mono += ns;
  fake.wall += ns + (stepping ? fake.step : 0);
}

int64_t lateness() {
  fake.seed = fake.seed * 1103515245u + 12345u;
  return fake.maxLateMs ? static_cast<int64_t>((fake.seed >> 8) % (fake.maxLateMs * 1000)) * 1000 : 0;
}

void fakeWait(unsigned milliseconds) { advance(milliseconds * kMs + lateness()); }

const ConsoleBackend fakeBackend = [] {
  ConsoleBackend b = headlessConsoleBackend;
  b.wait = fakeWait;
  return b;
}();

// The second of the day read by "seja h hora".
int readClock() {
  EXPECT_TRUE(executeLine("seja h hora", false));
  std::string_view name = "h";
  int slot = -1;
  EXPECT_TRUE(readVariable(name, slot));
  const std::string& h = variable(slot);
  return std::stoi(h.substr(0, 2)) * 3600 + std::stoi(h.substr(3, 2)) * 60 + std::stoi(h.substr(6, 2));
}

int64_t timedEspera(const std::string& line) {
  int64_t before = fake.mono;
  EXPECT_TRUE(executeLine(line, false));
  return fake.mono - before;
}

class SecondsPause : public testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    savedZone = zone ? zone : "";
    hadZone = zone != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
    setenv("OUVINO_CONSOLE", "headless", 1);
    resetInterpreter();
    fake = FakeClock();
    clockSetSource(&fakeSource);
    consoleSetBackend(&fakeBackend);
  }
  void TearDown() override {
    clockSetSource(nullptr);
    consoleSetBackend(nullptr);
    if (hadZone) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  std::string savedZone;
  bool hadZone = false;
};

// The recorder's loop: read, then per pass "espera 1", read, other work.
// Returns the readings; every pause's length is checked on the way.
std::vector<int> runLoop(int passes, int64_t workMs) {
  std::vector<int> readings = {readClock()};
  for (int pass = 0; pass < passes; pass++) {
    int64_t wallBefore = fake.wall;
    int64_t length = timedEspera("espera 1");
    bool steppedForward = fake.wall - wallBefore > length;  // such a pause ends at once: its end has come
    if (!steppedForward) {
      EXPECT_GE(length, kSecond / 2) << "pass " << pass;
    }
    EXPECT_LE(length, 2 * kSecond + fake.maxLateMs * kMs) << "pass " << pass;  // n + 1 s, woken late
    readings.push_back(readClock());
    advance(workMs * kMs);
  }
  return readings;
}

void expectEverySecondOnce(const std::vector<int>& readings, const std::string& label) {
  int wrong = 0;
  for (size_t i = 1; i < readings.size(); i++)
    if (readings[i] != (readings[i - 1] + 1) % 86400 && wrong++ < 3)
      ADD_FAILURE() << label << ": reading " << i << " is " << readings[i] << " after " << readings[i - 1];
  EXPECT_EQ(wrong, 0) << label;
}

TEST_F(SecondsPause, ALoopReadsEverySecondOnceWhateverItsWorkAndPhase) {
  struct Case {
    int64_t workMs, maxLateMs, phaseMs;
  };
  const Case cases[] = {{0, 0, 0},     {0, 20, 999},   {0, 20, 1},     {300, 20, 999}, {300, 20, 1},
                        {300, 0, 500}, {480, 20, 999}, {480, 20, 1},   {500, 0, 999},  {500, 0, 1},
                        {1, 1, 14},    {1, 1, 16},     {120, 40, 700}};
  for (const Case& c : cases) {
    fake = FakeClock();
    fake.maxLateMs = c.maxLateMs;
    fake.wall += c.phaseMs * kMs;
    std::string label = "work " + std::to_string(c.workMs) + " ms, late up to " + std::to_string(c.maxLateMs) +
                        " ms, phase " + std::to_string(c.phaseMs) + " ms";
    expectEverySecondOnce(runLoop(600, c.workMs), label);
  }
}

TEST_F(SecondsPause, LastsNSecondsWithinHalfASecondAndEndsInTheNthSecond) {
  const int64_t phasesMs[] = {0, 1, 14, 15, 16, 300, 499, 500, 515, 516, 750, 999};
  for (int n : {1, 2, 5, 70}) {
    for (int64_t phase : phasesMs) {
      fake = FakeClock();
      fake.wall += phase * kMs;
      int start = readClock();
      int64_t length = timedEspera("espera " + std::to_string(n));
      EXPECT_GE(length, n * kSecond - kSecond / 2) << n << " s from phase " << phase;
      EXPECT_LE(length, n * kSecond + kSecondStepMs * kMs) << n << " s from phase " << phase;
      EXPECT_EQ(readClock(), start + n) << n << " s from phase " << phase;
    }
  }
}

TEST_F(SecondsPause, MillisecondsAndNothingAreUnchanged) {
  fake.wall += 700 * kMs;
  EXPECT_EQ(timedEspera("espera ms 250"), 250 * kMs);
  EXPECT_EQ(timedEspera("espera ms 1000"), 1000 * kMs);
  EXPECT_EQ(timedEspera("espera 0"), 0);
  EXPECT_EQ(timedEspera("espera -3"), 0);
}

// A step of the wall clock in the middle of a pause (NTP, a change of
// daylight saving time): no pause lasts more than n + 1 s, a step of a part
// of a second neither skips nor repeats a second, and after a step of an hour
// the loop reads the new time's seconds one by one.
TEST_F(SecondsPause, AStepOfTheClockNeverHoldsThePauseNorSkipsASecond) {
  struct Case {
    int64_t stepMs;
    bool jumpSeen;  // one reading differs by about the step
  };
  const Case cases[] = {{-600, false}, {600, false}, {-300, false}, {900, false}, {-3600000, true}, {3600000, true}};
  for (const Case& c : cases) {
    for (int64_t workMs : {0, 300}) {
      fake = FakeClock();
      fake.maxLateMs = 5;
      fake.stepAt = 10 * kSecond + 500 * kMs;  // within the tenth pass or so
      fake.step = c.stepMs * kMs;
      std::vector<int> readings = runLoop(40, workMs);
      std::string label = "step " + std::to_string(c.stepMs) + " ms, work " + std::to_string(workMs) + " ms";
      if (!c.jumpSeen) {
        expectEverySecondOnce(readings, label);
        continue;
      }
      size_t jumps = 0, at = 0;
      for (size_t i = 1; i < readings.size(); i++)
        if (readings[i] != readings[i - 1] + 1) jumps++, at = i;
      EXPECT_EQ(jumps, 1u) << label;
      expectEverySecondOnce(std::vector<int>(readings.begin() + at, readings.end()), label + ", after the step");
    }
  }
}

}  // namespace
