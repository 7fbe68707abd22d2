// The Portuguese engine's letter-to-phoneme rules: the rule file (default
// "portug.nrl"), the rule table and its matching, and the stage that turns
// the intonation-tagged word entries into phoneme lines.  Owns the rule
// table; uses the exception list and the stress placement.
#pragma once

#include <string>
#include <vector>

// Rule lines "left(match)right=output|comment"; ";" starts a comment line.
// A line without "(" and ")", with an empty match or a match that starts
// below code 32 is not a rule.  Empties the table first; false when the file
// cannot be opened.
bool loadLetterRules(const std::string& fileName);
void releaseLetterRules();

// Appends the phoneme lines of one upper-case word; stress is the 1-based
// index of the stressed letter (below 1: none), whose phoneme gets ">".
// The word's last line is empty.
void transcribeWord(const std::string& word, int stress, std::vector<std::string>& lines);
// The stage: each entry "ddd|word" gives a marker line ";ddd|word" and the
// word's lines (a sentence boundary "__", a punctuation pause "_,", ...);
// "__" ends the list, and a final "r2" or "s2" before a vowel is linked.
std::vector<std::string> transcribeWords(const std::vector<std::string>& entries);
// Words of one or two letters, and POR DAS DOS COM NÃO SIM: never stressed.
bool isFunctionWord(const std::string& word);
