// The command dispatcher: the whole Rotela vocabulary in dispatch order and
// the word -> handler lookup.
#pragma once

#include <string>
#include <string_view>

using CommandHandler = bool (*)(std::string_view args);

// word arrives with its a-z letters upper-cased by the line executor.
bool dispatchCommand(const std::string& word, std::string_view args);
// The same in two steps, for a caller that keeps the first one's answer:
// the word's place in the table (-1: not a command), then the dispatch of
// the word found there (or of the word that is not a command).
int commandIndex(const std::string& word);
bool dispatchCommandAt(int index, const std::string& word, std::string_view args);

// Says once that the console window was lost (the run going on without
// it), when it was: the dispatcher after every command, a long wait of a
// command between its slices.
void tellConsoleLost();

// The table, for tests and tools: the word at position i (0-based) or "".
std::string commandWordAt(int index);
int commandCount();
// Whether the word's command is built (a word of a later stage is in the
// table but fails its line with a clear message).
bool commandIsBuilt(const std::string& upperWord);

// Lets a harness keep some commands from running (a fuzzer must not touch
// the file system or start programs): a refused word fails its line quietly.
// The arguments are the line's text after the word, not yet evaluated.
using CommandFilter = bool (*)(const std::string& upperWord, std::string_view args);
void setCommandFilter(CommandFilter allowed);
