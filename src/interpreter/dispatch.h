// The command dispatcher: the word -> row lookup over the command table and
// the call of the row's handler.
#pragma once

#include <string>
#include <string_view>

#include "interpreter/command_table.h"

// word arrives with its a-z letters upper-cased by the line executor.
bool dispatchCommand(const std::string& word, std::string_view args);
// The same in two steps, for a caller that keeps the first one's answer:
// the word's row in the table (-1: not a command), then the dispatch of
// the word found there (or of the word that is not a command).
int commandIndex(const std::string& word);
bool dispatchCommandAt(int index, const std::string& word, std::string_view args);
// The row of a word written exactly as the table writes it (upper case
// throughout, Windows-1252), without upper-casing it; -1: none.
int commandIndexAsWritten(std::string_view word);

// Says once that the console window was lost (the run going on without
// it), when it was: the dispatcher after every command, a long wait of a
// command between its slices.
void tellConsoleLost();

// How far a line of the command at index reaches with these (trimmed)
// arguments: its row's reach, but no further than the files when it works
// on a channel.
CommandReach lineReach(int index, std::string_view args);

// Lets a harness keep some commands from running (a fuzzer must not touch
// the file system or start programs): a refused command fails its line
// quietly.  It is given the command's row and the line's text after the
// word, trimmed and not yet evaluated.
using CommandFilter = bool (*)(int index, std::string_view args);
void setCommandFilter(CommandFilter allowed);
