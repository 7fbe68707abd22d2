// The sensor module: the port library's two calls, the status baseline taken
// when it was loaded, and the 32 contact flags of the last scan.  Owns those
// records; the port itself is the library's business.
#include "commands/sensor.h"

#include <array>
#include <cstdint>

#include "console/console.h"
#include "console/tone.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "platform/library/library.h"
#include "speech/speech.h"

const char* const kPortLibrary = "libinpout32.so";

namespace {

using Inp32 = short (*)(short);
using Out32 = void (*)(short, short);

constexpr short kData = 888, kStatus = 889, kControl = 890;

const char* libraryName = kPortLibrary;

struct SensorState {
  LibraryHandle library = nullptr;
  Inp32 in = nullptr;
  Out32 out = nullptr;
  uint8_t statusBaseline = 0;
  std::array<bool, 32> flags{};
};
SensorState sensor;

// The 1 ms between port writes and reads gives the contacts time to settle.
void write(short port, short value) {
  sensor.out(port, value);
  delayMs(1);
}

// A library without both calls counts as not there at all.
bool loadLibrary() {
  LibraryHandle library = libraryLoad(libraryName);
  Inp32 in = library ? reinterpret_cast<Inp32>(librarySymbol(library, "Inp32")) : nullptr;
  Out32 out = library ? reinterpret_cast<Out32>(librarySymbol(library, "Out32")) : nullptr;
  if (!in || !out) {
    if (library) libraryUnload(library);
    return false;
  }
  sensor.library = library, sensor.in = in, sensor.out = out;
  return true;
}

void sensorInit() {
  if (sensor.library) return;
  if (!loadLibrary()) {
    messageBeep();
    sayLine(ansi("inpout32.dll não disponível."));
    return;
  }
  write(kControl, 255);
  write(kData, 1);
  sensor.statusBaseline = uint8_t(sensor.in(kStatus));
}

// Line 7 - i low, the others high; status bits 7 to 4 are four contacts.
void sensorScan() {
  for (int i = 0; i < 8; i++) {
    write(kControl, 255);
    write(kData, short(255 - (128 >> i)));
    uint8_t s = uint8_t(sensor.in(kStatus)) ^ sensor.statusBaseline;
    for (int bit = 0; bit < 4; bit++) sensor.flags[4 * i + bit] = (s >> (7 - bit)) & 1;
  }
}

// The number (1 to 32) of the first active contact, 0 for none.
int firstActiveContact() {
  for (int n = 1; n <= 32; n++)
    if (sensor.flags[n - 1]) return n;
  return 0;
}

}  // namespace

bool cmdSensor(std::string_view args) {
  sensorInit();
  int slot;
  if (!readVariable(args, slot)) return false;
  if (sensor.library) sensorScan();
  variable(slot) = intToText(firstActiveContact());
  return true;
}

void resetSensor(const char* name) {
  if (sensor.library) libraryUnload(sensor.library);
  sensor = SensorState();
  libraryName = name;
}
