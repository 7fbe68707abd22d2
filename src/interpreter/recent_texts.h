// A small table of short texts met lately with what was read from each: the
// lines and arguments a loop runs again and again are read once.  Each text
// has two places (from two parts of its hash); a new text takes an empty one
// or the one its neighbour did not take last.  An entry is found only by its
// whole text, so a table never answers for another text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A hash of a short text from its length and five of its bytes (the first
// two, the middle and the last two): cheap, and lines of a loop differ there.
inline unsigned shortTextHash(std::string_view text) {
  size_t n = text.size();
  if (n == 0) return 0;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text.data());
  unsigned h = static_cast<unsigned>(n) * 0x9E3779B1u;
  h = (h ^ t[0]) * 16777619u;
  h = (h ^ t[n > 1 ? 1 : 0]) * 16777619u;
  h = (h ^ t[n / 2]) * 16777619u;
  h = (h ^ t[n > 1 ? n - 2 : 0]) * 16777619u;
  h = (h ^ t[n - 1]) * 16777619u;
  return h ^ (h >> 13);
}

// Entry: a record with a `std::string text` (empty: unused) and what was read.
template <class Entry, size_t N>
struct RecentTexts {
  static_assert((N & (N - 1)) == 0, "N is a power of two");
  Entry entries[N];
  bool flip = false;

  // The entry of text, or nullptr; where to put it is left in place.
  Entry* find(std::string_view text, Entry*& place) {
    unsigned h = shortTextHash(text);
    Entry& a = entries[h & (N - 1)];
    Entry& b = entries[(h >> 16) & (N - 1)];
    if (a.text == text) return &a;
    if (b.text == text) return &b;
    flip = !flip;
    place = a.text.empty() ? &a : b.text.empty() ? &b : flip ? &a : &b;
    return nullptr;
  }

  void clear() {
    for (Entry& e : entries) e = Entry{};
  }
};
