// The engine's exception list (respellings, sorted for bisection) and its
// abbreviation table (in file order), with their loaders.  Owns both
// tables; reads files only through the path layer.
#include "tts/exceptions.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "base/codepage.h"
#include "base/paths.h"

namespace {

constexpr size_t kMaxExceptions = 15000;
constexpr size_t kExceptionLineLimit = 255;
constexpr size_t kMaxAbbreviations = 2000;
constexpr size_t kExpansionLimit = 999;

struct palavra_alias {
  std::string word, alias;
};
struct Abbreviation {
  std::string key, expansion;
};

std::vector<palavra_alias> exceptions;
std::vector<Abbreviation> abbreviations;

// Hands each line of the file, without its line end (LF or CR LF), to
// addLine while the table has room; false when the file cannot be opened.
template <class Table, class AddLine>
bool readLinesInto(const std::string& fileName, const Table& table, size_t limit, AddLine addLine) {
  std::ifstream in(hostPath(fileName), std::ios::binary);
  if (!fileExists(fileName) || !in) return false;
  std::string line;
  while (table.size() < limit && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    addLine(line);
  }
  return true;
}

std::string trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

// Nothing is trimmed: blanks around "=" belong to the word and the alias.
// A line without "=" is kept as a word no upper-case word can equal.
palavra_alias exceptionOfLine(const std::string& line) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) return {line + "|", ""};
  size_t bar = line.find('|', equals + 1);
  return {line.substr(0, equals), line.substr(equals + 1, bar == std::string::npos ? bar : bar - equals - 1)};
}

Abbreviation abbreviationOfLine(const std::string& line) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) return {"", line};
  return {ansiUpperCase(trimmed(line.substr(0, equals))), trimmed(line.substr(equals + 1, kExpansionLimit))};
}

bool byWord(const palavra_alias& a, const palavra_alias& b) { return a.word < b.word; }

}  // namespace

// Equal words keep their file order, so bisection finds the first of them.
bool loadExceptions(const std::string& fileName) {
  releaseExceptions();
  bool read = readLinesInto(fileName, exceptions, kMaxExceptions, [](std::string line) {
    if (line.size() > kExceptionLineLimit) line.resize(kExceptionLineLimit);
    if (!line.empty()) exceptions.push_back(exceptionOfLine(ansiUpperCase(line)));
  });
  std::stable_sort(exceptions.begin(), exceptions.end(), byWord);
  return read;
}

void releaseExceptions() { exceptions.clear(); }

// std::string compares as unsigned bytes, the order the list is sorted in.
std::string exceptionForm(const std::string& word) {
  std::string w = word, suffix;
  for (;;) {
    auto found = std::lower_bound(exceptions.begin(), exceptions.end(), palavra_alias{w, ""}, byWord);
    if (found != exceptions.end() && found->word == w) return found->alias + suffix;
    if (w.empty() || (w.back() != 'S' && w.back() != 'M')) return word;
    suffix.insert(suffix.begin(), w.back());
    w.pop_back();
    if (w.empty()) return word;
  }
}

// Lines past the table's 2000 entries are not read.
bool loadAbbreviations(const std::string& fileName) {
  releaseAbbreviations();
  return readLinesInto(fileName, abbreviations, kMaxAbbreviations, [](const std::string& text) {
    std::string line = trimmed(text);
    if (!line.empty() && line[0] != ';') abbreviations.push_back(abbreviationOfLine(line));
  });
}

void releaseAbbreviations() { abbreviations.clear(); }

std::string abbreviationOf(const std::string& word) {
  std::string key = ansiUpperCase(word);
  for (const Abbreviation& entry : abbreviations)
    if (entry.key == key) return entry.expansion;
  return "";
}
