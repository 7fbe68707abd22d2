// The recorder's schedule against a clock of the test's own: typed times are
// checked and completed, a start reached while the program was speaking
// starts at once, a passed one is tomorrow's and said so, midnight is
// crossed, and the keys of the wait tell the time left and cancel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "console/backend.h"
#include "console/console.h"
#include "interpreter/schedule.h"
#include "interpreter/store.h"
#include "interpreter/values.h"
#include "base/clock.h"
#include "scripted_keys.h"
#include "speech/speech.h"
#include "temp_folder.h"

namespace {

using namespace scripted_keys;

constexpr int64_t kMs = 1000000, kSecond = 1000 * kMs;
// 2026-12-11 00:00:00 UTC.
constexpr int64_t kMidnight = 1796947200LL * kSecond;

int64_t at(int h, int m, int s) { return kMidnight + ((h * 60 + m) * 60 + s) * kSecond; }

struct FakeClock {
  int64_t wall = 0, mono = 0;
  int64_t keyAt = -1;  // mono time from which the keys below are pushed
  std::string keys;
};
FakeClock fake;

int64_t fakeWall() { return fake.wall; }
int64_t fakeMono() { return fake.mono; }
const ClockSource fakeSource = {fakeWall, fakeMono};

void fakeWait(unsigned milliseconds) {
  fake.mono += milliseconds * kMs;
  fake.wall += milliseconds * kMs;
  // One key every two seconds, as a user answers what was said: a key
  // waiting would cut the speech of the one before.
  if (fake.keyAt >= 0 && fake.mono >= fake.keyAt && !fake.keys.empty()) {
    pushKey(static_cast<uint8_t>(fake.keys[0]));
    fake.keys.erase(0, 1);
    fake.keyAt = fake.mono + 2 * kSecond;
  }
}

const ConsoleBackend fakeBackend = [] {
  ConsoleBackend b = scriptedKeys;
  b.wait = fakeWait;
  return b;
}();

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TimesOfDay, ShortFormsAreCompletedAndOthersRefused) {
  struct Case {
    const char* typed;
    int second;  // -1: refused
  } cases[] = {{"08:05:00", 8 * 3600 + 300}, {"9:5", 9 * 3600 + 300},  {"9:05:0", 9 * 3600 + 300},
               {" 23:59:59 ", 86399},        {"0:0", 0},               {"25:61:99", -1},
               {"24:00:00", -1},             {"12:60:00", -1},         {"12:00:60", -1},
               {"abc", -1},                  {"9", -1},                {"", -1},
               {"9:5:", -1},                 {"009:05:00", -1},        {"09:05:00x", -1},
               {"09-05-00", -1},             {"-1:05:00", -1}};
  for (const Case& c : cases) EXPECT_EQ(parseTimeOfDay(c.typed), c.second) << c.typed;
  EXPECT_EQ(timeOfDayText(9 * 3600 + 300), "09:05:00");
}

TEST(TimesOfDay, DurationsAreSaidInWords) {
  EXPECT_EQ(spokenDuration(0), "0 segundos");
  EXPECT_EQ(spokenDuration(61), "1 minuto e 1 segundo");
  EXPECT_EQ(spokenDuration(3600 + 120 + 5), "1 hora, 2 minutos e 5 segundos");
  EXPECT_EQ(spokenDuration(7200), "2 horas");
}

class RecorderSchedule : public testing::Test {
 protected:
  TempFolder folder;
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    hadZone = zone != nullptr;
    savedZone = zone ? zone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(folder.enter("recorder_schedule"));
    speechLogOpen(folder.root + "/speech.log");
    resetInterpreter();
    resetSchedule();
    fake = FakeClock();
    clockSetSource(&fakeSource);
    consoleSetBackend(&fakeBackend);
    clearKeyBuffer();
    script.clear();
  }
  void TearDown() override {
    clockSetSource(nullptr);
    consoleSetBackend(nullptr);
    speechLogOpen("");
    if (hadZone) setenv("TZ", savedZone.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    EXPECT_TRUE(folder.leave());
  }
  std::string said() { return slurp(folder.root + "/speech.log"); }
  std::string value(const std::string& name) {
    std::string_view n = name;
    int slot = -1;
    EXPECT_TRUE(readVariable(n, slot));
    return variable(slot);
  }
  // Types the two times at the fake time given, fixes the schedule and
  // lets the speech of the schedule line take speechSeconds.
  void schedule(int64_t typedAt, const std::string& start, const std::string& end, int speechSeconds = 0) {
    fake.wall = typedAt;
    script.assign({});
    for (const Key& k : typed(start + "\r" + end + "\r")) script.push_back(k);
    ASSERT_TRUE(executeLine("le hora $a", false));
    ASSERT_TRUE(executeLine("le hora $b", false));
    ASSERT_TRUE(executeLine("agenda $a $b \"records\\x.mp3\"", false));
    fake.wall += speechSeconds * kSecond;
  }
  int64_t timedWait(const std::string& line) {
    int64_t before = fake.mono;
    EXPECT_TRUE(executeLine(line, false));
    return fake.mono - before;
  }
  bool hadZone = false;
  std::string savedZone;
};

TEST_F(RecorderSchedule, RefusedAnswersAreAskedAgainAndShortFormsReadBack) {
  for (const Key& k : typed("25:61:99\rabc\r9:5\r")) script.push_back(k);
  ASSERT_TRUE(executeLine("le hora $a", false));
  EXPECT_EQ(value("$a"), "09:05:00");
  std::string log = said();
  EXPECT_NE(log.find("Hora inválida: 25:61:99"), std::string::npos) << log;
  EXPECT_NE(log.find("Hora inválida: abc"), std::string::npos) << log;
  EXPECT_NE(log.find("Entendido: 09:05:00"), std::string::npos) << log;
}

// Each case: when the times were typed, the answers, how long the schedule
// line took to say, the day words expected and when the start wait ends (a
// start already reached ends it at once).
TEST_F(RecorderSchedule, TheStartIsAwaitedByTheClockNotMissed) {
  constexpr int64_t kDay = 86400 * kSecond;
  struct Case {
    const char* label;
    int64_t typedAt;
    const char *start, *end;
    int speech;
    const char* line;
    int64_t endsAt;  // 0: at once
  } cases[] = {
      {"reached while speaking", at(9, 59, 50), "10:00:00", "10:30:00", 15,
       "Programado para as 10:00:00 até as 10:30:00\n", 0},
      {"ahead", at(9, 59, 50), "10:00:00", "10:30:00", 2, "Programado para as 10:00:00 até as 10:30:00\n",
       at(10, 0, 0)},
      {"over midnight", at(23, 59, 50), "0:0:5", "0:1", 3,
       "Programado para as 00:00:05 de amanhã até as 00:01:00 de amanhã\n", at(0, 0, 5) + kDay},
      {"end before start", at(22, 0, 0), "23:00:00", "01:00:00", 0,
       "Programado para as 23:00:00 até as 01:00:00 de amanhã\n", at(23, 0, 0)},
      {"passed today", at(10, 0, 5), "10:00:00", "11:00:00", 1,
       "Programado para as 10:00:00 de amanhã até as 11:00:00 de amanhã\n", at(10, 0, 0) + kDay},
  };
  for (const Case& c : cases) {
    resetSchedule();
    fake = FakeClock();
    std::ofstream(folder.root + "/speech.log", std::ios::trunc);
    schedule(c.typedAt, c.start, c.end, c.speech);
    EXPECT_NE(said().find(c.line), std::string::npos) << c.label << ":\n" << said();
    int64_t waited = timedWait("aguarda in\xed" "cio");
    if (c.endsAt == 0) {
      EXPECT_LT(waited, 150 * kMs) << c.label;
      continue;
    }
    EXPECT_GE(fake.wall, c.endsAt) << c.label;
    EXPECT_LT(fake.wall, c.endsAt + 150 * kMs) << c.label;
  }
}

TEST_F(RecorderSchedule, EnterTellsTheTimeLeftAndEscapeAsksBeforeCancelling) {
  schedule(at(9, 0, 0), "9:10", "9:20");
  fake.keyAt = 60 * kSecond;  // a minute into the wait
  fake.keys = "\rn";
  EXPECT_TRUE(executeLine("aguarda inicio", false));
  EXPECT_GE(fake.wall, at(9, 10, 0)) << "an answer N keeps the schedule";
  std::string log = said();
  EXPECT_NE(log.find(". Programado para as 09:10:00 até as 09:20:00. A gravação começa em 9 minutos."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Cancelar a gravação?"), std::string::npos) << log;
  EXPECT_FALSE(interp.finished && interp.silentEnd);

  resetSchedule();
  schedule(at(9, 0, 0), "9:10", "9:20");
  fake.keyAt = fake.mono + 5 * kSecond;
  fake.keys = "s";
  interp.finished = false;
  int64_t waited = timedWait("aguarda inicio");
  EXPECT_LT(waited, 10 * kSecond) << "S cancels at once, not at the start time";
  EXPECT_TRUE(interp.finished && interp.silentEnd) << "the run ends without starting anything";
  EXPECT_NE(said().find("Gravação cancelada. Nada foi gravado."), std::string::npos) << said();
}

}  // namespace
