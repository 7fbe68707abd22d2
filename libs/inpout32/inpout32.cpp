// libinpout32.so: the PC parallel port's registers for SENSOR, with the two
// calls programs know it by, Inp32 and Out32.  OUVINO_PARPORT chooses the
// port: unset or a device path, the real port through Linux's ppdev
// (/dev/parport0 when unset); "sim:<file>", a simulated port whose file
// tells which status byte each data byte written gives.  Owns the port's
// state; nothing of the program is reached from here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr short kData = 888, kStatus = 889, kControl = 890;
constexpr uint8_t kNothingWired = 0xFF;

struct Port {
  bool started = false;
  int device = -1;          // the claimed ppdev device, -1 when none
  std::string simFile;      // the simulated port's file, "" when real
  timespec simChanged{};    // when that file was last read
  uint8_t statusFor[256];   // simulated: the status each data byte gives
  uint8_t data = 0, control = 0;
};
Port port;

// ---- The simulated port ----

// A regular file only, opened without waiting: a pipe or a device named
// here would hold the program until something wrote to it.
FILE* openSimulation() {
  int fd = open(port.simFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    if (FILE* in = fdopen(fd, "r")) return in;
  if (fd >= 0) close(fd);
  return nullptr;
}

// Lines "DD SS" (hexadecimal) and one "* SS" for every other data byte,
// in any order; nothing wired when the file is no regular file.
void readSimulation() {
  memset(port.statusFor, kNothingWired, sizeof port.statusFor);
  FILE* in = openSimulation();
  if (!in) return;
  int given[256];
  for (int& g : given) g = -1;
  char key[8];
  unsigned status;
  while (fscanf(in, "%7s %x", key, &status) == 2) {
    if (strcmp(key, "*") == 0) memset(port.statusFor, int(status & 0xFF), sizeof port.statusFor);
    else given[strtoul(key, nullptr, 16) & 0xFF] = int(status & 0xFF);
  }
  fclose(in);
  for (int data = 0; data < 256; data++)
    if (given[data] >= 0) port.statusFor[data] = uint8_t(given[data]);
}

// Re-read whenever the file changed, so a test (or a user) can press a
// "contact" while the program runs.
uint8_t simulatedStatus() {
  struct stat info {};
  if (stat(port.simFile.c_str(), &info) == 0 &&
      (info.st_mtim.tv_sec != port.simChanged.tv_sec || info.st_mtim.tv_nsec != port.simChanged.tv_nsec)) {
    port.simChanged = info.st_mtim;
    readSimulation();
  }
  return port.statusFor[port.data];
}

// ---- The real port ----

void openDevice(const char* path) {
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd >= 0 && ioctl(fd, PPCLAIM) == 0) port.device = fd;
  else if (fd >= 0) close(fd);
}

uint8_t deviceRead(unsigned long request) {
  unsigned char value = kNothingWired;
  if (port.device < 0 || ioctl(port.device, request, &value) != 0) return kNothingWired;
  return value;
}

void deviceWrite(unsigned long request, uint8_t value) {
  unsigned char byte = value;
  if (port.device >= 0) ioctl(port.device, request, &byte);
}

void start() {
  if (port.started) return;
  port.started = true;
  const char* choice = getenv("OUVINO_PARPORT");
  memset(port.statusFor, kNothingWired, sizeof port.statusFor);
  if (choice && strncmp(choice, "sim:", 4) == 0) port.simFile = choice + 4;
  else openDevice(choice && *choice ? choice : "/dev/parport0");
}

}  // namespace

extern "C" __attribute__((visibility("default"))) short Inp32(short address) {
  start();
  bool simulated = !port.simFile.empty();
  if (address == kStatus) return simulated ? simulatedStatus() : deviceRead(PPRSTATUS);
  if (address == kData) return simulated ? port.data : deviceRead(PPRDATA);
  if (address == kControl) return simulated ? port.control : deviceRead(PPRCONTROL);
  return kNothingWired;
}

extern "C" __attribute__((visibility("default"))) void Out32(short address, short value) {
  start();
  uint8_t byte = uint8_t(value & 0xFF);
  if (address == kData) port.data = byte, deviceWrite(PPWDATA, byte);
  else if (address == kControl) port.control = byte, deviceWrite(PPWCONTROL, byte);
}
