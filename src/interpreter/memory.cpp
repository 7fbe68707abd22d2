// The script's memory budget over the variables and the list table.  Owns
// the count of commands that may run before the texts are counted again;
// what the variables hold it asks their store, and the lists keep their
// share here.
#include "interpreter/memory.h"

#include <string>

#include "base/text.h"
#include "interpreter/values.h"
#include "speech/speech.h"

namespace {

// What one command can add at most: no command writes more than four
// variables (MSAA's four numbers), each of at most kMaxTextLength, and a
// list item counts as one of them.
constexpr size_t kMostPerCommand = 4 * kMaxTextLength;

bool fits(size_t bytes) {
  if (bytes <= kScriptMemoryBudget) return true;
  sayLine(ansi("Memória esgotada: os textos e as listas do programa passariam de ") +
          intToText(int64_t(kScriptMemoryBudget >> 20)) + " MB.");
  return false;
}

}  // namespace

size_t scriptTextBytes() { return listItemBytes + variableBytes(); }

bool scriptMemoryAllows(size_t extra) { return fits(scriptTextBytes() + extra); }

bool countScriptMemory() {
  size_t count = scriptTextBytes();
  commandsBeforeCount = count < kScriptMemoryBudget ? (kScriptMemoryBudget - count) / kMostPerCommand : 0;
  return fits(count);
}

void sayOutOfMemory() { sayLine(ansi("Memória insuficiente para este comando.")); }
