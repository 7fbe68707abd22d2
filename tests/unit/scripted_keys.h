// Keys given to the program as a user types them: one at a time, only when
// a reader waits for one (so a beep, which throws away keys typed ahead,
// loses none of the script), each with the modifiers it was typed with.
// The console backend scriptedKeys hands them over; the input ends when the
// script is used up.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/keys.h"

namespace scripted_keys {

struct Key {
  uint8_t code;
  bool special;
  KeyModifiers held;
  bool look = false;  // the grid is looked at before this key is given
};

inline std::deque<Key> script;
inline void (*lookAtGrid)() = nullptr;

inline Key key(uint8_t c) { return {c, false, {}}; }
inline Key ext(uint8_t code) { return {code, true, {}}; }
inline Key shifted(uint8_t code) { return {code, true, {true, false, false}}; }
inline Key withAlt(uint8_t code) { return {code, true, {false, false, true}}; }
inline Key ctrlAlt(uint8_t code) { return {code, true, {false, true, true}}; }
inline Key enterAfterLooking() { return {13, false, {}, true}; }

inline std::vector<Key> typed(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(key(static_cast<uint8_t>(c)));
  return keys;
}

inline std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline void giveNextKey() {
  if (script.empty()) return;
  Key k = script.front();
  script.pop_front();
  if (k.look && lookAtGrid) lookAtGrid();
  setKeyModifiers(k.held);
  if (k.special) pushSpecialKey(k.code);
  else pushKey(k.code);
}

inline const ConsoleBackend scriptedKeys = [] {
  ConsoleBackend b{};
  b.name = "scripted keys";
  b.needKey = giveNextKey;
  b.inputEnded = [] { return script.empty(); };
  return b;
}();

}  // namespace scripted_keys
