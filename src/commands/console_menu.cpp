// The console menu module: the one menu's rectangle, items, marks, scroll
// and selection, and the last selection number MENU EXECUTA starts from.
// Draws through the console, speaks through speech; touches nothing else.
#include "commands/console_menu.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "console/braille_view.h"
#include "console/console.h"
#include "console/keys.h"
#include "ui/review.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "base/build_options.h"
#include "speech/speech.h"
#include "console/enlarged_line.h"

namespace {

// The single menu's state. selected is 0-based and runs from -1 (before the first item) to count
// (after the last). firstVisible is the first item drawn. savedAttr is the console attribute from
// before menuRun; its low four bits colour the plain rows.
struct ConsoleMenu {
  int left = 0, top = 0, right = 0, bottom = 0;
  int visibleRows = 1, firstVisible = 0, selected = 0;
  std::vector<std::string> items;
  std::vector<bool> marks;  // grows with the items: every item can be marked
  uint8_t savedAttr = 0x07;
};
ConsoleMenu menu;
// The 1-based item MENU EXECUTA starts from. MENU CRIA resets it to 1, and runFrom replaces it
// whenever the position variable holds an integer.
int lastSelection = 1;

constexpr uint8_t kSelectedColour = 14, kMarkedColour = 2;
enum : uint8_t { kUp = 72, kDown = 80, kPageUp = 73, kPageDown = 81, kHome = 71, kEnd = 79,
                 kCtrlPageUp = 132, kCtrlPageDown = 118, kLeft = 75, kRight = 77, kF1 = 59, kF12 = 70,
                 kCtrlF1 = 94, kCtrlF9 = 102, kCtrlF12 = 105 };

int count() { return int(menu.items.size()); }
bool validIndex(int64_t i) { return i >= 0 && i < count(); }

// A selection may start anywhere a script's number reaches: the sums are
// made in 64 bits.
void scrollToSelection() {
  // Worked example: with 5 visible rows, firstVisible 0 and selected 7, first becomes 7-5+1 = 3. A
  // selection of -1 sets first to -1, which the clamp then raises to 0.
  int64_t selected = menu.selected, first = menu.firstVisible;
  if (selected < first) first = selected;
  else if (selected >= first + menu.visibleRows) first = selected - menu.visibleRows + 1;
  menu.selected = std::max(menu.selected, -1);
  menu.firstVisible = int(std::clamp<int64_t>(first, 0, INT32_MAX));
}

void setAllMarks(bool on) { std::fill(menu.marks.begin(), menu.marks.end(), on); }

// A character key: true when it ends the choice.
bool characterKey(uint8_t key) {
  bool valid = validIndex(menu.selected);
  // Marking keys only change the selected item when it is a real item, but they always keep the
  // menu running. Any other character ends the choice.
  if (key == ' ' && valid) menu.marks[menu.selected] = !menu.marks[menu.selected];
  else if (key == '*') setAllMarks(true);
  else if (key == '/') setAllMarks(false);
  else if (key == '+' && valid) menu.marks[menu.selected] = true;
  else if (key == '-' && valid) menu.marks[menu.selected] = false;
  return key != ' ' && key != '*' && key != '/' && key != '+' && key != '-';
}

// F1 to F12 and Ctrl+F1 to Ctrl+F12 are two separate code ranges.
bool functionKey(uint8_t code) { return (code >= kF1 && code <= kF12) || (code >= kCtrlF1 && code <= kCtrlF12); }

// Ctrl+F9 ends the choice, Alt+Ctrl+F9 reviews the screen; the earlier
// build's menu ends on the function keys alone.
bool endsChoice(uint8_t code) {
  if (buildOptions().menuEndsOnFunctionKeysOnly) return functionKey(code);
  // Ctrl+F9 falls inside the Ctrl+F range, so it is tested first. With Alt held, it does not end
  // the choice and extendedKey reviews the screen instead.
  if (code == kCtrlF9) return !keyModifiers().alt;
  return functionKey(code) || code == kLeft || code == kRight;
}

int64_t movedSelection(uint8_t code) {
  int64_t selected = menu.selected;
  if (code == kDown) return selected + 1;
  if (code == kUp) return selected - 1;
  if (code == kPageDown) return selected + 10;
  if (code == kPageUp) return selected - 10;
  // Home and End beep even when the selection is already at that end.
  if (code == kHome || code == kCtrlPageUp) return beepSound(), 0;
  if (code == kEnd || code == kCtrlPageDown) return beepSound(), count() - 1;
  return selected;
}

// An extended key: true when it ends the choice.
bool extendedKey(uint8_t code) {
  stopSpeech();
  if (endsChoice(code)) return true;
  if (code == kCtrlF9) reviewScreen();
  int64_t selected = movedSelection(code);
  // The selection is held to -1..count with a beep. Example: with 3 items and selection 2, Page
  // Down gives 12, which is held to 3 (past the last item).
  if (selected < 0) selected = -1, beepSound();
  if (selected >= count()) selected = count(), beepSound();
  menu.selected = int(selected);
  return false;
}

std::string rowText(int64_t i) {
  std::string text = validIndex(i) ? menu.items[i] : "";
  // Rows past the items come out blank. Every row is cut to the rectangle's width, which is 0 when
  // right is less than left.
  return (text + std::string(81, ' ')).substr(0, std::max(menu.right - menu.left + 1, 0));
}

uint8_t rowColour(int64_t i) {
  // The selected colour wins over the marked colour.
  if (i == menu.selected) return kSelectedColour;
  return validIndex(i) && menu.marks[i] ? kMarkedColour : menu.savedAttr & 0x0F;
}

void speakSelection() {
  bool valid = validIndex(menu.selected);
  std::string text = valid ? menu.items[menu.selected] : "";
  // The beep tells that the item is marked before its text is spoken.
  if (valid && menu.marks[menu.selected]) beepSound();
  enlargedLineDraw(text, 1);
  brailleShow(text, 0);
  speakText(text);
}

// Example: an extended F1 (kF1) gives "#0#59", a printable key gives itself, and any other
// character gives "#" plus its code.
std::string keyNotation(const MenuChoice& choice) {
  if (choice.extended) return "#0#" + intToText(choice.key);
  if (choice.key >= 32) return std::string(1, char(choice.key));
  return "#" + intToText(choice.key);
}

}  // namespace

// The rectangle is held to the grid (column and row 0 count, as before
// the grid's first): no drawing goes past it, whatever numbers came.
void menuCreate(int left, int top, int right, int bottom) {
  // Creating a menu drops the previous menu's items, marks and selection.
  menu = ConsoleMenu();
  menu.left = std::clamp(left, 0, kGridCols), menu.right = std::clamp(right, 0, kGridCols);
  menu.top = std::clamp(top, 0, kGridRows), menu.bottom = std::clamp(bottom, 0, kGridRows);
  // When bottom is less than top, this is zero or less, and menuDraw then draws no rows.
  menu.visibleRows = menu.bottom - menu.top + 1;
}

void menuAdd(const std::string& text) {
  menu.items.push_back(text);
  menu.marks.push_back(false);
}

std::string menuItem(int position, bool* marked) {
  // Subtracting in 64 bits keeps the lowest int from overflowing.
  int64_t i = int64_t(position) - 1;
  bool valid = validIndex(i);
  if (marked) *marked = valid && menu.marks[i];
  return valid ? menu.items[i] : "";
}

void menuDraw(bool speak) {
  int selectedRow = -1;
  for (int r = 0; r < menu.visibleRows; r++) {
    int64_t i = int64_t(menu.firstVisible) + r;
    gotoXY(menu.left, menu.top + r);
    setTextColor(rowColour(i));
    writeTextToConsole(rowText(i));
    if (i == menu.selected) selectedRow = r;
  }
  if (speak) speakSelection();
  // The cursor stays on the selected row, or on the top row when the selection is off screen.
  gotoXY(menu.left, menu.top + std::max(selectedRow, 0));
}

MenuChoice menuRun(int start, bool speak) {
  menu.savedAttr = textAttribute();
  // Start is 1-based; a start of 0 or below begins before the first item.
  menu.selected = int(std::max<int64_t>(int64_t(start) - 1, -1));
  brailleEnter(BrailleContext::Menu, nullptr);
  MenuChoice choice;
  // Only the first draw may be silent. Every later draw speaks.
  for (bool ended = false; !ended; speak = true) {
    scrollToSelection();
    menuDraw(speak);
    uint8_t key = readKey();
    // A zero byte marks an extended key, whose code is the next key read.
    choice.extended = key == 0;
    choice.key = choice.extended ? readKey() : key;
    ended = choice.extended ? extendedKey(uint8_t(choice.key)) : characterKey(key);
  }
  // menuDraw changed the text colour, so the attribute from before the run is put back.
  setTextAttribute(menu.savedAttr);
  brailleLeave();
  choice.position = menu.selected + 1;
  choice.valid = choice.position >= 1 && choice.position <= count();
  enlargedLineRefresh();
  return choice;
}

// Blanks are written in whatever attribute is current at the time, over the rectangle's full rows.
void menuErase() {
  for (int row = menu.top; row <= menu.bottom; row++) {
    gotoXY(menu.left, row);
    writeTextToConsole(std::string(std::max(menu.right - menu.left + 1, 0), ' '));
  }
  gotoXY(menu.left, menu.top);
}

// The rectangle is kept, so items added later fill the same rectangle.
void menuFree() {
  menu.items.clear();
  menu.marks.clear();
}

// ---- MENU ----

namespace {

// The value is read as text, and the line fails unless that text is an integer.
bool readInteger(std::string_view& args, int32_t& value) {
  std::string text;
  return readValue(args, text) && textToInt(text, value);
}

bool menuCria(std::string_view args) {
  int32_t left, top, right, bottom;
  if (!readInteger(args, left) || !readInteger(args, top) || !readInteger(args, right) || !readInteger(args, bottom))
    return false;
  menuCreate(left, top, right, bottom);
  lastSelection = 1;
  // When text trails the four numbers, the menu is still created before the line fails.
  return trimView(args).empty();
}

bool menuAdiciona(std::string_view args) {
  std::string text;
  if (!readValue(args, text)) return false;
  menuAdd(text);
  return trimView(args).empty();
}

// Left, Right and the Ctrl+F keys show the menu again from the start item.
MenuChoice runFrom(int slot) {
  for (;;) {
    int32_t number;
    if (textToInt(trimView(variable(slot)), number)) lastSelection = number;
    MenuChoice choice = menuRun(lastSelection <= 0 ? 1 : lastSelection, true);
    // Only a character key or F1 to F12 returns a choice. The other ending keys rerun the menu
    // from lastSelection, not from where the selection had moved.
    if (!choice.extended || (choice.key >= kF1 && choice.key <= kF12)) return choice;
  }
}

bool menuExecuta(std::string_view args) {
  int position, key, text;
  if (!readVariable(args, position) || !readVariable(args, key) || !readVariable(args, text)) return false;
  MenuChoice choice = runFrom(position);
  // The next MENU EXECUTA reads this number back through runFrom and starts from it.
  variable(position) = intToText(choice.position);
  variable(key) = keyNotation(choice);
  variable(text) = menuItem(choice.position);
  return trimView(args).empty();
}

}  // namespace

bool cmdMenu(std::string_view args) {
  args = trimView(args);
  // Each prefix includes its blank. TERMINA has none, and trailing text after it fails the line
  // only after the menu has been erased and freed.
  if (startsUpper(args, "CRIA ")) return menuCria(args.substr(5));
  if (startsUpper(args, "ADICIONA ")) return menuAdiciona(args.substr(9));
  if (startsUpper(args, "EXECUTA ")) return menuExecuta(args.substr(8));
  if (!startsUpper(args, "TERMINA")) return false;
  menuErase();
  menuFree();
  return trimView(args.substr(7)).empty();
}
