// The power-supply folders: each supply is a folder with a "type" file
// ("Battery", "Mains", "USB", ...); batteries tell "capacity" (percent) and
// "scope" ("Device" for a mouse's or a keyboard's own battery, which is not
// the computer's), mains adapters tell "online".  Owns only the root.
#include "platform/power/power.h"

#include <dirent.h>

#include <fstream>
#include <string>

namespace {

std::string root;

std::string supplyRoot() { return root.empty() ? "/sys/class/power_supply" : root; }

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

int numberIn(const std::string& path, int fallback) {
  std::string text = firstLine(path);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return fallback;
  return std::stoi(text.substr(0, 9));
}

void addSupply(const std::string& folder, PowerStatus& status, long& charge, int& batteries) {
  std::string type = firstLine(folder + "/type");
  if (type == "Battery" && firstLine(folder + "/scope") != "Device") {
    status.hasBattery = true;
    int percent = numberIn(folder + "/capacity", -1);
    if (percent >= 0) charge += percent, ++batteries;
  } else if (type == "Mains") {
    int online = numberIn(folder + "/online", -1);
    if (online == 1) status.acLine = 1;
    else if (online == 0 && status.acLine != 1) status.acLine = 0;
  }
}

}  // namespace

PowerStatus powerStatus() {
  PowerStatus status;
  long charge = 0;
  int batteries = 0;
  if (DIR* dir = opendir(supplyRoot().c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') addSupply(supplyRoot() + "/" + entry->d_name, status, charge, batteries);
    closedir(dir);
  }
  if (batteries > 0) status.percent = static_cast<int>(charge / batteries);
  return status;
}

void powerSetRoot(const std::string& folder) { root = folder; }
