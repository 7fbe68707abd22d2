// The engine's exception list (respellings) and abbreviation table, with
// their loaders.  Owns both tables; they live until the next load.
#pragma once

#include <string>

// Exception file: lines "WORD=ALIAS|..." upper-cased, sorted after loading.
bool loadExceptions(const std::string& fileName);
void releaseExceptions();
// The respelling of an upper-case word; a final S or M is peeled off letter
// by letter until a stored form is found, and put back behind it.
std::string exceptionForm(const std::string& word);

// Abbreviation file: lines "key=expansion", ";" comments; at most 2000.
bool loadAbbreviations(const std::string& fileName);
void releaseAbbreviations();
// The expansion of the first key equal to the word (any letter case), or "".
std::string abbreviationOf(const std::string& word);
