// The list table and LISTA.  Owns the 20 list slots; names are compared
// exactly, items of DELETA without regard to letter case.
#include "interpreter/lists.h"

#include <memory>

#include "interpreter/command_handlers.h"
#include "interpreter/memory.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "speech/speech.h"

// Each slot is null when free; CRIA takes the first free one, so a slot freed by APAGA is reused.
static std::unique_ptr<ListRecord> scriptLists[kMaxLists];

// An item's weight in listItemBytes is its characters plus the string record itself; adding and
// removing must use this same measure, or the count drifts from what the lists hold.
static size_t bytesOf(const std::string& item) { return item.size() + sizeof item; }

// Empties every slot and zeroes the lists' share of the memory budget along with it.
void resetLists() {
  for (auto& slot : scriptLists) slot.reset();
  listItemBytes = 0;
}

// Names match byte for byte, so "a" and "A" are two different lists.
static ListRecord* findListSlot(const std::string& name) {
  for (auto& slot : scriptLists)
    if (slot && slot->name == name) return slot.get();
  return nullptr;
}

const ListRecord* findList(const std::string& name) { return findListSlot(name); }

// Case folding of the Windows-1252 letters for the locale's case-insensitive
// comparison: ASCII, the accented letters and the few letters of 0x80-0x9F.
static unsigned char foldCase(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // This range shifts down by 32 (0xE9 becomes 0xC9), except 0xF7, which has no upper-case
  // partner.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
  }
}

static bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

static bool createList(const std::string& name) {
  // A duplicate name is refused with a spoken message and fails the line, so each name is held by
  // at most one slot.
  if (findListSlot(name)) {
    sayLine(ansi("A lista especificada já existe"));
    return false;
  }
  for (auto& slot : scriptLists) {
    if (!slot) {
      slot = std::make_unique<ListRecord>();
      slot->name = name;
      return true;
    }
  }
  sayLine(ansi("Muitas listas no programa (máximo 20)"));
  return false;
}

// Each item's bytes go back to the budget before its slot is freed.
static bool deleteList(const std::string& name) {
  bool found = false;
  for (auto& slot : scriptLists) {
    if (slot && slot->name == name) {
      for (const std::string& item : slot->items) listItemBytes -= bytesOf(item);
      slot.reset();
      found = true;
    }
  }
  return found;
}

static bool listItem(ListRecord& list, std::string_view args) {
  std::string indexText;
  int32_t index;
  int slot;
  // The index counts from 0. With 3 items, only 0 to 2 are accepted; -1 or 3 fails the line and
  // leaves the variable as it was.
  if (!readValue(args, indexText) || !textToInt(indexText, index) || !readVariable(args, slot)) return false;
  if (index < 0 || index >= static_cast<int32_t>(list.items.size())) return false;
  variable(slot) = list.items[index];
  return true;
}

static bool removeItem(ListRecord& list, std::string_view args) {
  std::string value;
  if (!readValue(args, value)) return false;
  for (auto it = list.items.begin(); it != list.items.end(); ++it) {
    // Only the first item that matches, ignoring case, is removed. With "Sol" and "sol", DELETA
    // "SOL" removes "Sol".
    if (sameIgnoringCase(*it, value)) {
      listItemBytes -= bytesOf(*it);
      list.items.erase(it);
      return true;
    }
  }
  return false;
}

// The first six values follow the order of the words in readSubcommand, which casts a word's
// position to Sub.
enum class Sub { Cria, Apaga, Tamanho, Item, Adiciona, Deleta, None };

static Sub readSubcommand(std::string_view& args) {
  static const char* words[] = {"CRIA", "APAGA", "TAMANHO", "ITEM", "ADICIONA", "DELETA"};
  for (int i = 0; i < 6; i++) {
    if (startsUpper(args, words[i])) {
      args.remove_prefix(std::string_view(words[i]).size());
      return static_cast<Sub>(i);
    }
  }
  return Sub::None;
}

static bool onList(Sub sub, ListRecord& list, std::string_view args) {
  int slot;
  std::string value;
  switch (sub) {
    case Sub::Tamanho:
      if (!readVariable(args, slot)) return false;
      variable(slot) = intToText(static_cast<int64_t>(list.items.size()));
      return true;
    case Sub::Item: return listItem(list, args);
    case Sub::Adiciona:
      // The budget is asked before the push, so a refused item leaves the list and the count
      // unchanged.
      if (!readValue(args, value) || !scriptMemoryAllows(bytesOf(value))) return false;
      list.items.push_back(value);
      listItemBytes += bytesOf(list.items.back());
      return true;
    // Only DELETA gets here, because cmdLista handles CRIA and APAGA itself.
    default: return removeItem(list, args);
  }
}

bool cmdLista(std::string_view args) {
  std::string name;
  if (!readBracketed(args, name)) return false;
  trimFront(args);
  Sub sub = readSubcommand(args);
  if (sub == Sub::None) return false;
  trimFront(args);
  if (sub == Sub::Cria || sub == Sub::Apaga) {
    if (!args.empty()) return false;
    return sub == Sub::Cria ? createList(name) : deleteList(name);
  }
  // Every other subcommand needs an existing list; an unknown name fails the line.
  ListRecord* list = findListSlot(name);
  return list && onList(sub, *list, args);
}
