// The script's memory budget over the variables and the list table.  Owns
// nothing: it asks the two stores what they hold.
#include "interpreter/memory.h"

#include <string>

#include "interpreter/lists.h"
#include "interpreter/text.h"
#include "interpreter/values.h"
#include "speech/speech.h"

size_t scriptTextBytes() {
  size_t total = listBytes();
  for (int slot = 0; slot < kVariableSlots; ++slot) total += variable(slot).size();
  return total;
}

bool scriptMemoryAllows(size_t extra) {
  if (scriptTextBytes() + extra <= kScriptMemoryBudget) return true;
  sayLine(ansi("Memória esgotada: os textos e as listas do programa passariam de ") +
          intToText(int64_t(kScriptMemoryBudget >> 20)) + " MB.");
  return false;
}

void sayOutOfMemory() { sayLine(ansi("Memória insuficiente para este comando.")); }
