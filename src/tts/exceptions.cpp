// Placeholder until the exception and abbreviation tables land.
#include "tts/exceptions.h"

bool loadExceptions(const std::string&) { return false; }
void releaseExceptions() {}
std::string exceptionForm(const std::string& word) { return word; }
bool loadAbbreviations(const std::string&) { return false; }
void releaseAbbreviations() {}
std::string abbreviationOf(const std::string&) { return ""; }
