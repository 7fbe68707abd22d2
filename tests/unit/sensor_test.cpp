// SENSOR over the port library's simulated port: which contact reads
// differently from the baseline taken when the library was loaded, and the
// library that is missing or lacks one of its calls.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "interpreter/command_handlers.h"
#include "interpreter/store.h"
#include "interpreter/values.h"
#include "commands/sensor.h"

namespace {

std::string sensorReads() {
  std::string_view name = "$s";
  int slot = -1;
  EXPECT_TRUE(readVariable(name, slot));
  variable(slot) = "?";
  EXPECT_TRUE(cmdSensor("$s"));
  return variable(slot);
}

class Sensor : public testing::Test {
 protected:
  std::string port = testing::TempDir() + "porta-" + std::to_string(getpid()) + ".txt";
  void SetUp() override {
    setenv("OUVINO_CONSOLE", "headless", 1);
    resetInterpreter();
    setenv("OUVINO_PARPORT", ("sim:" + port).c_str(), 1);
  }
  void TearDown() override {
    resetSensor();
    unsetenv("OUVINO_PARPORT");
    std::remove(port.c_str());
  }
  // The status bytes the simulated port gives: one for every data byte,
  // and one for the scan of line 7 (data 7F).
  void wire(const std::string& lines) {
    std::ofstream(port) << lines;
  }
};

// The baseline is the status with data 01; line 7's scan (data 7F) reading
// bit 6 differently is contact 2.
TEST_F(Sensor, TheFirstContactThatDiffersFromTheBaseline) {
  resetSensor(INPOUT32_LIBRARY);
  wire("* 78\n7F 38\n");
  EXPECT_EQ(sensorReads(), "2");
  wire("* 78\n");
  EXPECT_EQ(sensorReads(), "0");
  wire("* 78\nBF 70\n7F 78\n");  // line 6 low, bit 3 only: below the four contact bits
  EXPECT_EQ(sensorReads(), "0");
  wire("* 78\nFE 68\nDF F8\n");  // line 2 bit 4 (contact 24) and line 5 bit 7 (contact 9)
  EXPECT_EQ(sensorReads(), "9");
}

// Taken once, when the library is loaded: a later change of every status
// is seen as contacts, not as a new baseline.
TEST_F(Sensor, TheBaselineIsTakenOnce) {
  resetSensor(INPOUT32_LIBRARY);
  wire("* 78\n");
  EXPECT_EQ(sensorReads(), "0");
  wire("* 38\n");
  EXPECT_EQ(sensorReads(), "2");
}

// A simulated port named by something other than a regular file (a pipe
// no one writes to, a folder) has nothing wired; the first SENSOR does not
// wait on it.
TEST_F(Sensor, APortThatIsNoRegularFileHasNothingWired) {
  ASSERT_EQ(mkfifo(port.c_str(), 0600), 0);
  resetSensor(INPOUT32_LIBRARY);
  EXPECT_EQ(sensorReads(), "0");
  std::remove(port.c_str());
  ASSERT_EQ(mkdir(port.c_str(), 0700), 0);
  resetSensor(INPOUT32_LIBRARY);
  EXPECT_EQ(sensorReads(), "0");
  rmdir(port.c_str());
}

TEST_F(Sensor, WithoutAWholeLibraryTheMessageAndZero) {
  for (const char* library : {"/nao/existe/libinpout32.so", INPOUT32_INCOMPLETE}) {
    resetSensor(library);
    clearScreen();
    wire("* 78\n7F 38\n");
    EXPECT_EQ(sensorReads(), "0") << library;
    EXPECT_NE(gridDumpText().find("inpout32.dll n\xE3o dispon\xEDvel."), std::string::npos) << library;
  }
  EXPECT_FALSE(cmdSensor(""));
}

}  // namespace
