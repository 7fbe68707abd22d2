// The transcription for the recorded voice: a text becomes, word by word, a
// bracketed list of sound-unit names chosen by context rules from the rule
// file, after the word-alias list has replaced irregular words and the
// stressed vowel has been marked.  Owns the rule table, the alias list and
// the word buffer.  Knows nothing of the units' sounds.
#pragma once

#include <string>

// Rule file (the diphone folder's "regras.rgr"): "left(match)right=output",
// optionally "|comment"; ";" begins a comment line (not in the earlier
// build, where such a line is a rule whose left context, beginning with a
// literal ";", never holds, since ";" is never inside a word).  Empties the
// table first.
bool loadRecordedVoiceRules(const std::string& fileName);
void releaseRecordedVoiceRules();
size_t recordedVoiceRuleCount();
// Word-alias file (the diphone folder's "portug.exc"): "word=alias|...",
// lower case, taken as written.
bool loadRecordedVoiceAliases(const std::string& fileName);
void releaseRecordedVoiceAliases();

std::string transcribeForRecordedVoice(const std::string& text);

// The stages, for tests and the data tools.
std::string recordedVoicePreprocess(const std::string& text);
// The word after the alias replacement (final "s" and "m" peeled off and put
// back behind a found alias), or unchanged.
std::string recordedVoiceReplaceAlias(const std::string& word);
// The stress marking of one lower-case word (its letters and marks), with
// the accent flag as the word taking sets it; the word with its stressed
// vowel upper-cased, or unchanged.
std::string recordedVoiceMarkStress(const std::string& word, bool accented);
