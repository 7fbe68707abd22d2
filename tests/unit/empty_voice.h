// The built-in voice must open for a program to start: a drive c: made for
// a test gets an empty one (no units, rules or aliases) at the default
// letters and diphone folders.
#pragma once

#include <fstream>
#include <string>
#include <sys/stat.h>

inline void writeEmptyVoice(const std::string& driveC) {
  std::string som = driveC + "/lumio/som";
  for (const std::string& folder : {driveC, driveC + "/lumio", som, som + "/letras", som + "/difones"})
    mkdir(folder.c_str(), 0700);
  for (const char* file : {"DIFONES2.IND", "DIFONES2.DIF", "regras.rgr", "portug.exc"})
    std::ofstream(som + "/difones/" + file, std::ios::binary);
}
