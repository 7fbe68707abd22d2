// Named lists of texts: the table of 20 lists and the LISTA command.
#pragma once

#include <deque>
#include <string>

constexpr int kMaxLists = 20;

struct ListRecord {  // tListaRec
  std::string name;
  // A deque: removing an item moves only the items on its shorter side, so
  // a list emptied from its front costs each removal the same.
  std::deque<std::string> items;
};

const ListRecord* findList(const std::string& name);
void resetLists();
