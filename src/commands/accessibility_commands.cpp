// MSAA's forms over the accessibility module.  Owns no state: the watch,
// the current object and the snapshot are the module's.
#include "interpreter/command_handlers.h"

#include <string>

#include "base/text.h"
#include "interpreter/values.h"
#include "services/accessibility.h"

namespace {

// The keyword is matched, upper-cased, against the start of the argument.
bool takeKeyword(std::string_view& args, std::string_view upperWord) {
  if (!startsUpper(args, upperWord)) return false;
  args.remove_prefix(upperWord.size());
  return true;
}

// The variable is read before anything happens, so a line that cannot
// name one takes no event.
bool checkInto(std::string_view args) {
  int slot;
  if (!readVariable(args, slot)) return false;
  variable(slot) = std::string(1, msaaNextEvent() ? '1' : '0');
  return true;
}

bool captureAt(std::string_view args) {
  int32_t x, y;
  if (!readDecimal(args, x) || !readDecimal(args, y)) return false;
  msaaFromPoint(x, y);
  return true;
}

bool areaInto(std::string_view args) {
  const AccessibleSnapshot& s = accessibleSnapshot();
  int slots[4];
  for (int& slot : slots)
    if (!readVariable(args, slot)) return false;
  const int values[4] = {s.left, s.top, s.width, s.height};
  for (int i = 0; i < 4; i++) variable(slots[i]) = intToText(values[i]);
  return true;
}

std::string roleCode() { return intToText(accessibleSnapshot().role); }

struct Reading {
  const char* word;  // UTF-8 in the source
  std::string (*text)();
};

const Reading kReadings[] = {
    {"NOME", [] { return accessibleSnapshot().name; }},
    {"CODIGO", roleCode},
    {"CÓDIGO", roleCode},
    {"TIPO", [] { return accessibleSnapshot().roleText; }},
    {"ESTADO", [] { return accessibleSnapshot().state; }},
    {"VALOR", [] { return accessibleSnapshot().value; }},
};

bool readingInto(std::string_view args, const Reading& reading) {
  int slot;
  if (!readVariable(args, slot)) return false;
  variable(slot) = reading.text();
  return true;
}

}  // namespace

bool cmdMsaa(std::string_view args) {
  if (takeKeyword(args, "MONITORA")) return msaaStartMonitor(), true;
  if (takeKeyword(args, "FIM")) return msaaStopMonitor(), true;
  if (takeKeyword(args, "CHECA")) return checkInto(args);
  if (takeKeyword(args, "CAPTURA")) return captureAt(args);
  if (takeKeyword(args, "AREA")) return areaInto(args);
  for (const Reading& reading : kReadings)
    if (takeKeyword(args, ansi(reading.word))) return readingInto(args, reading);
  return false;
}
