// The lines of a text file that the tools read as lists (sentences, words):
// one entry a line, blank lines skipped.
#pragma once

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> readNonEmptyLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}
