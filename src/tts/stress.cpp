// Stress placement by the spelling rules of Portuguese: the rightmost
// accented vowel, else a scan from the word's end that tells a final
// stressed syllable (a consonant, -i, -u, -im, -om...) from the usual
// next-to-last one, with the diphthongs and the silent u of "gu", "qu".
#include "tts/stress.h"

#include <cstring>

#include "base/codepage.h"

namespace {

bool isAccented(char c) { return c != '\0' && strchr("\xE0\xE1\xE2\xE3\xE9\xEA\xED\xF3\xF4\xF5\xFA", c); }
bool isVowel(char c) { return c != '\0' && strchr("aeiouwy\xFC", c); }
bool oneOf(char c, const char* set) { return c != '\0' && strchr(set, c); }

// One step of the scan at letter c (position k); false stops it.
bool step(int& state, int& result, char c, int k) {
  switch (state) {
    case 0:
      if (oneOf(c, "aeo")) result = k, state = 1;
      else if (c == 'u') result = k, state = 10;
      else if (c == 'i') result = k, state = 20;
      else if (c == 'm') state = 40;
      else if (c != 's') state = 30;
      return true;
    case 1:
      if (c == 'u') return state = 4, true;
      if (isVowel(c)) return result = k, false;
      return state = 2, true;
    case 2:
      if (oneOf(c, "iu")) return result = k, state = 3, true;
      if (oneOf(c, "aeo")) return result = k, false;
      return true;
    case 3:
      if (oneOf(c, "aeo")) return result = k, false;
      if (c == 'u') return state = 5, true;
      return false;
    case 4:
      if (oneOf(c, "gq")) return result = k + 2, state = 2, true;
      return result = k + 1, false;
    case 5:
    case 21:
      result = oneOf(c, "gq") ? k + 2 : k + 1;
      return false;
    case 10:
      if (oneOf(c, "aeio")) result = k;
      return false;
    case 20:
      if (oneOf(c, "aeo")) return result = k, true;
      if (c == 'u') return state = 21, true;
      return false;
    case 30:
      if (isVowel(c)) return result = k, false;
      return true;
    default:  // 40, after a final m
      if (oneOf(c, "iou")) return result = k, false;
      if (oneOf(c, "ae")) return result = k, state = 1, true;
      return state = 0, true;
  }
}

}  // namespace

int stressPosition(const std::string& word) {
  std::string w = ansiLowerCase(word);
  bool anyVowel = false;
  for (int k = static_cast<int>(w.size()); k >= 1; --k) {
    if (isAccented(w[k - 1])) return k;
    anyVowel |= isVowel(w[k - 1]);
  }
  if (!anyVowel) return 0;
  int state = 0, result = 0;
  for (int k = static_cast<int>(w.size()); k >= 1 && step(state, result, w[k - 1], k); --k) {
  }
  return result;
}
