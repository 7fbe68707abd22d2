// The screen review mode.  Owns the review cursor and the search text, which
// is kept for the whole run of the program so that Ctrl+F5 finds again in a
// later review.  Reads the grid only (readScreenChar, readScreenAttr,
// readScreenRow) and moves the console cursor along; must not write the grid.
#include "ui/review.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "console/braille_view.h"
#include "console/console.h"
#include "console/keys.h"
#include "speech/speech.h"
#include "speech/synth.h"
#include "console/enlarged_line.h"

namespace {

constexpr int kAfterRow = kGridCols + 1;  // the column may stand just after the row's last cell
constexpr int kCells = kGridCols * kGridRows;
constexpr uint8_t kEsc = 27;

int reviewRow = 1, reviewColumn = 1;
std::string searchText;

// ---- the review row -----------------------------------------------------------

uint8_t cellAt(int column) { return readScreenChar(reviewRow, column); }
bool blankAt(int column) { return cellAt(column) == ' '; }
bool filledAt(int column) { return !blankAt(column); }

// The first place from `place` on, stepping by `step`, where `keep` fails,
// or `stop` when it never does before.
template <typename Keep>
int stepWhile(int place, int step, int stop, Keep keep) {
  while (place != stop && keep(place)) place += step;
  return place;
}

// Just after the row's last non-blank cell; 1 when the row is blank.
int lineEnd() { return stepWhile(kGridCols, -1, 0, blankAt) + 1; }
void goToLineEnd() { reviewColumn = lineEnd(); }

// The console cursor follows the review cursor, so the user who sees a
// little sees where the reading is.
void moveTo(int column) {
  reviewColumn = column;
  gotoXY(column, reviewRow);
}

// The enlarged line shows the row from its first non-blank, the cell before
// the review cursor highlighted.
void showRow() {
  std::string text = readScreenRow(reviewRow);
  text.erase(0, text.find_first_not_of(' '));
  int length = static_cast<int>(text.size());
  enlargedLineDraw(text, kGridCols - length < reviewColumn ? reviewColumn + length - kGridCols : 1);
  brailleShow(readScreenRow(reviewRow), reviewColumn);
}

// A routing key on the display puts the review cursor on that cell.
void routeReview(int position) {
  moveTo(std::clamp(position, 1, kGridCols));
  showRow();
}

// ---- colour blocks ------------------------------------------------------------

// The marks that part menu items and the box-drawing bytes end a block even
// where the colour goes on.
bool partsBlocks(uint8_t c) { return c == '!' || c == ':' || c == '?' || c == '|' || (c >= 176 && c <= 223); }

// Outside the grid a cell reads as attribute 0, so a block of that colour
// needs the grid's edge to end it.
bool inBlock(int column, uint8_t attr) {
  return column >= 1 && column <= kGridCols && readScreenAttr(reviewRow, column) == attr &&
         !partsBlocks(cellAt(column));
}

int blockStart() {
  uint8_t attr = readScreenAttr(reviewRow, reviewColumn);
  return stepWhile(reviewColumn, -1, 0, [attr](int c) { return inBlock(c, attr); }) + 1;
}

int blockEnd() {
  uint8_t attr = readScreenAttr(reviewRow, reviewColumn);
  return stepWhile(reviewColumn, 1, kAfterRow, [attr](int c) { return inBlock(c, attr); }) - 1;
}

// ---- reading words --------------------------------------------------------------

bool isWordChar(uint8_t c) {
  static const char kAccented[] = "\xe0\xe1\xe2\xe3\xe7\xe9\xea\xed\xf1\xf3\xf4\xf5\xfa"
                                  "\xc0\xc1\xc2\xc3\xc7\xc9\xca\xcd\xd1\xd3\xd4\xd5\xda";
  bool ascii = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return ascii || (c != 0 && std::strchr(kAccented, c));
}

bool isConsonant(char c) { return c != 0 && std::strchr("BCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz", c); }

// A run of one sign is said three times at most; a word the voice could
// not pronounce (consonants only) is spelled.
void speakWord(const std::string& word, bool oneSign) {
  if (oneSign) speakText(word.substr(0, 3));
  else if (std::all_of(word.begin(), word.end(), isConsonant)) spellText(word);
  else speakText(word);
}

// The word at the review cursor, which moves past it: blanks skipped, then
// the character there and the word characters after it, or the character
// with its repeats when none follow (a row of dashes).  Nothing past `last`
// is taken, so a range never reads beyond its end, and the last column is
// read like any other.
void readWord(int last) {
  int start = stepWhile(reviewColumn, 1, last + 1, blankAt);
  if (start > last) return moveTo(start);
  uint8_t first = cellAt(start);
  int end = stepWhile(start + 1, 1, last + 1, [](int c) { return isWordChar(cellAt(c)); });
  bool oneSign = end == start + 1;
  if (oneSign) end = stepWhile(end, 1, last + 1, [first](int c) { return cellAt(c) == first; });
  moveTo(end);
  speakWord(readScreenRow(reviewRow).substr(start - 1, end - start), oneSign);
}

// ---- reading ranges -------------------------------------------------------------

struct Range {
  int firstRow, firstColumn, lastRow, lastColumn;
};

// One row of a range.  An external synthesizer takes the span's text at
// once; the built-in voice goes word by word, so a key stops it between
// words.
void readSpan(int row, int first, int last) {
  reviewRow = row;
  moveTo(first);
  showRow();
  if (first > last) return;
  if (synthActive()) {
    speakText(readScreenRow(row).substr(first - 1, last - first + 1));
    return moveTo(last + 1);
  }
  while (reviewColumn <= last && !keyPressed()) readWord(last);
}

// Row by row with a click at each row's end, until a key is waiting; the
// review cursor is left where the reading stopped.
void readRange(const Range& r) {
  if (r.firstRow == r.lastRow && r.lastColumn < r.firstColumn) return beepSound();
  for (int row = r.firstRow; row <= r.lastRow; ++row) {
    readSpan(row, row == r.firstRow ? r.firstColumn : 1, row == r.lastRow ? r.lastColumn : kGridCols);
    if (keyPressed()) break;
    clickSound();
  }
  isSpeaking();  // silences what a waiting key interrupted
  if (r.lastColumn >= kGridCols) goToLineEnd();
}

// The whole unit around the review cursor: T the screen, L its row, C its
// colour block.
Range wholeUnit(char unit) {
  if (unit == 'T') return {1, 1, kGridRows, kGridCols};
  if (unit == 'L') return {reviewRow, 1, reviewRow, kGridCols};
  return {reviewRow, blockStart(), reviewRow, blockEnd()};
}

// I: from the unit's start to the cell before the cursor (to the cursor's
// own cell in a colour block); F: from the cursor to the unit's end; T: all.
Range commandRange(char where, char unit) {
  Range whole = wholeUnit(unit);
  if (where == 'I') return {whole.firstRow, whole.firstColumn, reviewRow, reviewColumn - (unit == 'C' ? 0 : 1)};
  if (where == 'F') return {reviewRow, reviewColumn, whole.lastRow, whole.lastColumn};
  return whole;
}

// Reading the screen leaves the cursor where the reading stopped; reading
// in a row puts it back.
void readUnit(char where, char unit) {
  int row = reviewRow, column = reviewColumn;
  readRange(commandRange(where, unit));
  if (unit == 'T') return;
  reviewRow = row;
  reviewColumn = column;
}

void readLine() { readUnit('T', 'L'); }
void readBlock() { readUnit('T', 'C'); }

void answerUnknownKey() {
  beepSound();
  clickSound();
  beepSound();
}

// I, F, T or L (from the start, to the end, all, all), then T, L or C (the
// screen, the line, the colour block).
void twoKeyCommand(uint8_t letter) {
  char where = static_cast<char>(upperAnsiChar(letter));
  if (!std::strchr("IFTL", where)) return answerUnknownKey();
  char unit = static_cast<char>(upperAnsiChar(readKey()));
  if (unit == 0 || !std::strchr("TLC", unit)) return answerUnknownKey();
  readUnit(where == 'L' ? 'T' : where, unit);
}

// With an external synthesizer, F1 held down would queue words faster than
// they are said: the keys waiting are let through first.
void readWordKey() {
  if (synthActive() && keyPressed()) return;
  readWord(kGridCols);
  if (reviewColumn < kGridCols) return;
  clickSound();
  goToLineEnd();
}

// ---- moves ----------------------------------------------------------------------

// At column 1 this beep is followed by the bound's own.
void charLeft() {
  if (reviewColumn > 1) speakChar(cellAt(reviewColumn - 1));
  else beepSound();
  --reviewColumn;
}

// Between keys the column never passes 81, so there is always a cell (or
// the blank after the row) to say.
void charRight() {
  speakChar(cellAt(reviewColumn));
  ++reviewColumn;
}

void lineUp() {
  reviewColumn = 1;
  if (--reviewRow >= 1) return readLine();
  beepSound();
  reviewRow = 1;
}

void lineDown() {
  reviewColumn = 1;
  ++reviewRow;
  clickSound();
  if (reviewRow <= kGridRows) return readLine();
  beepSound();
  reviewRow = kGridRows;
}

void nextRow() {
  ++reviewRow;
  reviewColumn = 1;
  clickSound();
}

void goToRow(int row) {
  reviewRow = row;
  reviewColumn = 1;
  readLine();
}

void blockForward() {
  reviewColumn = blockEnd() + 2;
  if (reviewColumn <= kGridCols) clickSound();
  else goToLineEnd();
}

void blockBack() {
  reviewColumn = blockStart() - 2;
  clickSound();
}

void wordLeft() {
  int column = stepWhile(reviewColumn - 1, -1, 0, blankAt);
  if (column < 1) {
    beepSound();
    reviewColumn = 1;
    return;
  }
  column = stepWhile(column, -1, 0, filledAt);
  if (column < 1) beepSound();
  else clickSound();
  reviewColumn = column + 1;
}

void wordRight() {
  int column = stepWhile(reviewColumn, 1, kAfterRow, filledAt);
  column = stepWhile(column, 1, kAfterRow, blankAt);
  if (column <= kGridCols) {
    clickSound();
    reviewColumn = column;
    return;
  }
  beepSound();
  goToLineEnd();
}

// Cells counted from 0 at the top left, row by row.
bool notLetterCell(int cell) {
  uint8_t c = upperAnsiChar(readScreenChar(cell / kGridCols + 1, cell % kGridCols + 1));
  return c < 'A' || c > 'Z';
}

// The first letter on the screen from `cell` on (step 1) or back (step -1),
// and its line read; a screen without letters is answered like an edge.
void goToLetter(int cell, int step) {
  int stop = step > 0 ? kCells : -1;
  cell = stepWhile(cell, step, stop, notLetterCell);
  if (cell == stop) return beepSound();
  reviewRow = cell / kGridCols + 1;
  reviewColumn = cell % kGridCols + 1;
  readLine();
}

// ---- searching, jumping, telling, copying ------------------------------------------

void twoBeeps() {
  beepSound();
  beepSound();
}

// From the cell after the review cursor to the screen's end, in exact case.
// An empty text would match at once, so it finds nothing.
void findAgain() {
  for (int row = reviewRow, from = reviewColumn; row <= kGridRows && !searchText.empty(); ++row, from = 0) {
    size_t found = readScreenRow(row).find(searchText, from);
    if (found == std::string::npos) continue;
    reviewRow = row;
    reviewColumn = static_cast<int>(found) + 1;
    return clickSound();
  }
  twoBeeps();
}

void eraseTyped(std::string& typed) {
  if (typed.empty()) return beepSound();
  uint8_t erased = static_cast<uint8_t>(typed.back());
  typed.pop_back();
  playMessage("_DEL");
  speakChar(erased);
}

void editTyped(std::string& typed, uint8_t c) {
  if (c == 8) return eraseTyped(typed);
  typed += static_cast<char>(c);
  speakChar(c);
}

// The text typed replaces the search text only at Enter: after Esc,
// Ctrl+F5 still finds what it found before.
void newSearch() {
  speakText("Qual texto");
  std::string typed;
  for (uint8_t c = readKey(); c != 13; c = readKey()) {
    if (c == kEsc) return;
    editTyped(typed, c);
  }
  searchText = typed;
  findAgain();
}

// Two digits of row and two of column; a place off the grid is brought back
// by the bounds checked after every key.
void jumpTo() {
  speakText("Entre linha e coluna");
  int digits[4];
  for (int& digit : digits) {
    uint8_t c = readKey();
    if (c < '0' || c > '9') return twoBeeps();
    speakChar(c);
    digit = c - '0';
  }
  reviewRow = digits[0] * 10 + digits[1];
  reviewColumn = digits[2] * 10 + digits[3];
}

void speakPosition() { speakText(std::to_string(reviewRow) + " " + std::to_string(reviewColumn)); }

void copyScreen() {
  std::string text;
  for (int row = 1; row <= kGridRows; ++row) text += readScreenRow(row) + "\r\n";
  copyToClipboard(text.c_str());
}

// ---- the keys ---------------------------------------------------------------------

struct KeyAction {
  uint8_t code;
  void (*act)();
};

const KeyAction kPlainKeys[] = {
    {13, nextRow},       {32, readLine},       {9, blockForward},  {8, charLeft},
    {11, speakPosition}, {12, speakPosition},  {3, copyScreen},
};

// By extended code: Shift+Tab, Left, Right, Home, End, Up, Down, Page Up,
// Page Down, Ctrl+Page Up, Ctrl+Page Down, F1, Ctrl+Left, Ctrl+Right,
// Ctrl+F1, F5, Ctrl+F5, F6.
const KeyAction kSpecialKeys[] = {
    {15, blockBack},
    {75, charLeft},
    {77, charRight},
    {71, [] { reviewColumn = 1; }},
    {79, goToLineEnd},
    {72, lineUp},
    {80, lineDown},
    {73, [] { goToRow(1); }},
    {81, [] { goToRow(kGridRows); }},
    {132, [] { goToLetter(0, 1); }},
    {118, [] { goToLetter(kCells - 1, -1); }},
    {59, readWordKey},
    {115, wordLeft},
    {116, wordRight},
    {94, readBlock},
    {63, newSearch},
    {98, findAgain},
    {64, jumpTo},
};

bool actOn(std::span<const KeyAction> table, uint8_t code) {
  auto found = std::find_if(table.begin(), table.end(), [code](const KeyAction& k) { return k.code == code; });
  if (found == table.end()) return false;
  found->act();
  return true;
}

bool isAsciiLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void actOnKey(uint8_t code) {
  bool known = code == 0 ? actOn(kSpecialKeys, readKey()) : actOn(kPlainKeys, code);
  if (known) return;
  if (code != 0 && isAsciiLetter(code)) twoKeyCommand(code);
  else answerUnknownKey();
}

// A move past an edge is answered with a beep (which also drops the keys
// typed ahead) and the nearest place inside.
int keptInside(int value, int low, int high, int highClamp) {
  if (value >= low && value <= high) return value;
  beepSound();
  flushKeys();
  return value < low ? low : highClamp;
}

void keepCursorInside() {
  reviewColumn = keptInside(reviewColumn, 1, kAfterRow, kGridCols);
  reviewRow = keptInside(reviewRow, 1, kGridRows, kGridRows);
}

// Shows where the review cursor stands, then waits for the user.
uint8_t nextKey() {
  gotoXY(reviewColumn, reviewRow);
  showRow();
  return readKey();
}

}  // namespace

void reviewScreen() {
  beepSound();
  const int savedColumn = whereX(), savedRow = whereY();
  reviewColumn = savedColumn;
  reviewRow = savedRow;
  brailleEnter(BrailleContext::Review, routeReview);
  for (uint8_t code = nextKey(); code != kEsc; code = nextKey()) {
    actOnKey(code);
    keepCursorInside();
  }
  twoBeeps();
  enlargedLineRefresh();
  brailleLeave();
  gotoXY(savedColumn, savedRow);
}
