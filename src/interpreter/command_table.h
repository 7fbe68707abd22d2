// The command table's row: all that the dispatcher, the line executor and
// the fuzz harness know of a command -- its word and accented spelling, its
// handler, what the dispatcher reads of its arguments, how far it reaches
// and whether a line run from a line may hold it.  The rows themselves, one
// per command, are in command_table.cpp; the handlers are declared in
// command_handlers.h.
#pragma once

#include <span>
#include <string_view>

// Takes the line's argument text, trimmed, and returns success.
using CommandHandler = bool (*)(std::string_view args);

// What the dispatcher reads of the argument text before the handler does.
enum class CommandArgs : unsigned char {
  Text,              // nothing: the handler reads it all
  ConsoleOrChannel,  // "#" first: the command works on that channel, not on the console
};

// How far a command reaches, from the least to the most.
enum class CommandReach : unsigned char {
  // The interpreter's own state (variables, lists, the program counter):
  // it neither waits nor speaks, starts a program or looks at a file, so
  // text written to a channel may stay in its buffer while it runs.
  Values,
  // Also the console: writes, speech (which takes its time), its window.
  Console,
  // Also the file system.
  Files,
  // Other programs, the network, devices, other windows, keys and waits.
  Outside,
};

// A block's start, middle or end: refused in a line run from a line (the
// one-line SE, CMD), where no block can stand.
constexpr unsigned kRefusedInOneLine = 1;

struct CommandRow {
  const char* word;      // upper case, UTF-8 in the source (Windows-1252 when looked up)
  const char* spelling;  // the same word accented, upper case; nullptr: none
  CommandHandler handler;
  CommandArgs args;
  CommandReach reach;
  unsigned flags;
};

// In dispatch order.
extern const CommandRow kCommandTable[];
extern const int kCommandTableSize;

inline std::span<const CommandRow> commandRows() {
  return {kCommandTable, static_cast<size_t>(kCommandTableSize)};
}
