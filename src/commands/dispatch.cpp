// The command dispatcher: finds a word's row in the command table and runs
// its handler.  Owns the lookup index built from the table.
#include "interpreter/dispatch.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "console/backend.h"
#include "interpreter/channels.h"
#include "interpreter/memory.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "services/desktop.h"
#include "speech/speech.h"

namespace {

// Every spelling of every row in Windows-1252, by its first byte: a word is
// looked for only among the few that share it.  All spellings are distinct,
// so this finds what a search of the table in its order finds.
struct Spelling {
  std::string text;
  int row;
};

struct Index {
  std::vector<Spelling> byFirstByte[256];
};

const Index& index() {
  static const Index x = [] {
    Index x;
    for (int i = 0; i < kCommandTableSize; i++)
      for (const char* utf8 : {kCommandTable[i].word, kCommandTable[i].spelling})
        if (utf8) {
          std::string text = ansi(utf8);
          x.byFirstByte[static_cast<unsigned char>(text[0])].push_back({text, i});
        }
    return x;
  }();
  return x;
}

int lookup(std::string_view upperWord) {
  if (upperWord.empty()) return -1;
  for (const Spelling& s : index().byFirstByte[static_cast<unsigned char>(upperWord[0])])
    if (s.text == upperWord) return s.row;
  return -1;
}

// The word upper-cased; copied only when that changes it (the line executor
// has upper-cased a-z already, so only words with letters from 224 up are).
std::string_view upperWord(const std::string& word, std::string& buffer) {
  for (unsigned char c : word)
    if (upperAnsiChar(c) != c) return buffer = upperAnsi(word);
  return word;
}

bool onChannel(const CommandRow& row, std::string_view args) {
  return row.args == CommandArgs::ConsoleOrChannel && !args.empty() && args[0] == '#';
}

// Whatever may wait, start a program or read a file sees every line written
// to a channel before it; so does a command that works on the console.  On
// a channel, ESCREVE and LE keep the channel's own order.
void sendOutChannelsBefore(const CommandRow& row, std::string_view args) {
  if (row.reach == CommandReach::Values || onChannel(row, args)) return;
  flushChannelWrites();
}

}  // namespace

int commandIndexAsWritten(std::string_view word) { return lookup(word); }

CommandReach lineReach(int i, std::string_view args) {
  const CommandRow& row = kCommandTable[i];
  return onChannel(row, args) ? std::min(row.reach, CommandReach::Files) : row.reach;
}

static CommandFilter commandFilter = nullptr;

void tellConsoleLost() {
  static uint64_t told = 0;
  if (consoleBackendsLost() == told) return;
  told = consoleBackendsLost();
  sayLine(ansi("A janela do console foi perdida; o programa continua sem ela."));
}

// A command that runs out of memory fails its line, as one that takes the
// script's texts past their budget does once it has run, and one that met
// the desktop's lost connection.  The console window's lost display fails
// nothing: the run goes on without the window, and the user hears so once.
static bool runHandler(CommandHandler handler, std::string_view args) {
  uint64_t refusedBefore = desktopRefusedOperations;
  bool ok = false;
  try {
    ok = handler(args) && scriptMemoryHolds();
  } catch (const std::bad_alloc&) {
    sayOutOfMemory();
  } catch (const std::length_error&) {
    sayOutOfMemory();
  }
  tellConsoleLost();
  if (desktopRefusedOperations == refusedBefore) return ok;
  sayLine(ansi("A conexão com a tela gráfica foi perdida."));
  return false;
}

void setCommandFilter(CommandFilter allowed) { commandFilter = allowed; }

int commandIndex(const std::string& word) {
  std::string buffer;
  return lookup(upperWord(word, buffer));
}

bool dispatchCommand(const std::string& word, std::string_view args) {
  if (word.empty()) return false;
  return dispatchCommandAt(commandIndex(word), word, args);
}

bool dispatchCommandAt(int i, const std::string& word, std::string_view args) {
  args = trimView(args);
  if (interp.debugEcho) sayLine(word + " " + std::string(args));
  if (i < 0) {
    std::string buffer;
    sayLine(ansi("Comando inválido: ") + std::string(upperWord(word, buffer)));
    return false;
  }
  if (commandFilter && !commandFilter(i, args)) return false;
  const CommandRow& row = kCommandTable[i];
  if (channelWritesPending) sendOutChannelsBefore(row, args);
  return runHandler(row.handler, args);
}
