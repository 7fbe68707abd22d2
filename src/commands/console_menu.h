// Console menus: a list of choices in a rectangle of the console, moved
// through with the cursor keys (each move speaks the selected item), items
// marked, one chosen; and the MENU command over it.  One menu at a time.
#pragma once

#include <string>

struct MenuChoice {
  int position = 0;   // 1-based; 0 before the first item, count + 1 after the last
  int key = 0;        // the key that ended the choice (the extended code when extended)
  bool extended = false;
  bool valid = false; // 1 <= position <= count
};

void menuCreate(int left, int top, int right, int bottom);
void menuAdd(const std::string& text);
// Outside 1..count: the empty text and no mark.
std::string menuItem(int position, bool* marked = nullptr);
MenuChoice menuRun(int start, bool speak);
void menuDraw(bool speak);
void menuErase();
void menuFree();
