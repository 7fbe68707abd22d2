// The computer's power supply as the battery report needs it: whether there
// is a battery, its charge and whether mains power is present.  Read from
// the kernel's power-supply folders (/sys/class/power_supply); tests point
// it at a folder of their own.
#pragma once

#include <string>

struct PowerStatus {
  bool hasBattery = false;
  int percent = 255;  // 255: not known
  int acLine = 255;   // 0 off line, 1 on line, 255 not known
};

PowerStatus powerStatus();
// The folder that stands for /sys/class/power_supply ("" gives it back).
void powerSetRoot(const std::string& folder);
