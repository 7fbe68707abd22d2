// The speaking line editor: one text edited in place on a row of the grid,
// every key spoken — typed characters, the character under the cursor,
// words, the whole text — with word moves, Shift selection, the clipboard,
// undo of all changes, clearing parts of the field, the time, the date, the
// battery, the speech speed, link opening and a switch to screen review.
// Owns the field of the call in progress; only the typing echo (kept by the
// speech front end) lives across calls.  Must not touch the interpreter.
#include "ui/lineedit.h"

#include <algorithm>
#include <vector>

#include "console/braille_view.h"
#include "console/console.h"
#include "console/keys.h"
#include "ui/review.h"
#include "base/paths.h"
#include "services/launch.h"
#include "base/config.h"
#include "speech/speech.h"
#include "console/enlarged_line.h"
#include "speech/number_sounds.h"

namespace {

constexpr int kLongestField = 2048;
constexpr int kStillEditing = -1;
constexpr uint8_t kSelectionBackground = 8;

// Positions count from 1; the text always holds exactly maxLength
// characters, blanks after the answer.
struct Field {
  std::string text, saved;
  int maxLength = 0, column = 1, row = 1, width = 0;
  int cursor = 1, firstVisible = 1;
  int anchor = 0, selectionEnd = 0;  // 0: none
  bool firstKey = true;
  bool shift = false, alt = false;  // as the key being handled was typed
  int exitCode = kStillEditing;
};

Field f;

uint8_t charAt(int position) {
  return position >= 1 && position <= f.maxLength ? static_cast<uint8_t>(f.text[position - 1]) : ' ';
}

bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool isWordLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 128; }
bool isAsciiLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// After the last non-blank character (1 when the text is blank).
int endOfText() {
  size_t last = f.text.find_last_not_of(' ');
  return last == std::string::npos ? 1 : static_cast<int>(last) + 2;
}

bool blankFromCursor() { return f.cursor > f.maxLength || f.text.find_first_not_of(' ', f.cursor - 1) == std::string::npos; }

// ---- the selection ------------------------------------------------------------

bool hasSelection() { return f.anchor > 0 && f.selectionEnd > 0 && f.anchor != f.selectionEnd; }
int selectionStart() { return std::min(f.anchor, f.selectionEnd); }
int selectionStop() { return std::max(f.anchor, f.selectionEnd); }  // excluded
void clearSelection() { f.anchor = f.selectionEnd = 0; }

// ---- showing ------------------------------------------------------------------

void writeSpan(int from, int to) {  // positions [from, to)
  if (to > from) writeToConsole(f.text.data() + from - 1, static_cast<size_t>(to - from));
}

void writeSelected(int from, int to) {
  uint8_t attr = textAttribute();
  setTextBackground(kSelectionBackground);
  writeSpan(from, to);
  setTextAttribute(attr);
}

void scrollToCursor() {
  if (f.cursor < f.firstVisible) f.firstVisible = f.cursor;
  if (f.firstVisible + f.width < f.cursor) f.firstVisible = f.cursor - f.width;
}

void placeCursor() { gotoXY(f.column + f.cursor - f.firstVisible, f.row); }

// The visible part, its selected characters on their own background; the
// rest of the row cleared.
void showField() {
  int from = f.firstVisible, to = std::min(f.firstVisible + f.width, f.maxLength + 1);
  gotoXY(f.column, f.row);
  if (hasSelection() && selectionStart() < to && selectionStop() > from) {
    int start = std::max(selectionStart(), from), stop = std::min(selectionStop(), to);
    writeSpan(from, start);
    writeSelected(start, stop);
    writeSpan(stop, to);
  } else {
    writeSpan(from, to);
  }
  if (to - from < kGridCols) clearToEndOfLine();
  placeCursor();
}

// The enlarged line and the braille display follow the cursor through the
// whole text.
void showCycle() {
  scrollToCursor();
  enlargedLineDraw(f.text, f.cursor);
  brailleShow(f.text, f.cursor);
  showField();
}

// A routing key on the display puts the cursor on the character under it;
// it is a move, as Right is: typing after it keeps a pre-filled answer.
void routeCursor(int position) {
  clearSelection();
  f.firstKey = false;
  f.cursor = std::clamp(position, 1, f.maxLength + 1);
  showCycle();
}

// ---- editing ------------------------------------------------------------------

void insertChar(uint8_t c) {
  if (f.cursor > f.maxLength) return beepSound();
  f.text.insert(f.text.begin() + (f.cursor - 1), static_cast<char>(c));
  f.text.pop_back();
  placeCursor();
  writeToConsole(reinterpret_cast<const char*>(&c), 1);
  if (echoTyping()) speakChar(c);
  ++f.cursor;
}

// The character removed is said after the optional "_DEL".
void deleteAtCursor(bool sayDel) {
  if (f.cursor > f.maxLength) return beepSound();
  uint8_t removed = charAt(f.cursor);
  f.text.erase(f.cursor - 1, 1);
  f.text += ' ';
  showField();
  if (sayDel) playMessage("_DEL");
  speakChar(removed);
}

void deleteCount(int count) {
  for (int i = 0; i < count; ++i) deleteAtCursor(i == 0);
}

void deleteSelection() {
  int start = selectionStart(), count = selectionStop() - start;
  f.cursor = start;
  deleteCount(count);
  f.selectionEnd = f.anchor;
}

void blankFrom(int position) {
  for (int p = position; p <= f.maxLength; ++p) f.text[p - 1] = ' ';
}

// Ctrl+S: what stands from the cursor on goes to the front.
void moveRestToFront() {
  std::string rest = f.cursor <= f.maxLength ? f.text.substr(f.cursor - 1) : "";
  f.text = rest + std::string(f.maxLength - rest.size(), ' ');
  f.cursor = 1;
  playMessage("_APICPO");
}

// ---- words --------------------------------------------------------------------

// Past the run of digits or of letters at p (at least one character).
int pastRun(int p) {
  bool digits = isDigit(charAt(p));
  do ++p;
  while (p <= f.maxLength && (digits ? isDigit(charAt(p)) : isWordLetter(charAt(p))));
  return p;
}

int pastBlanks(int p) {
  while (p <= f.maxLength && charAt(p) == ' ') ++p;
  return p;
}

// The next word's start from p, or maxLength + 1 past the end.
int nextWordStart(int p) {
  if (charAt(p) != ' ') p = pastRun(p);
  return pastBlanks(p);
}

// The first character of the word before p; 0 when there is none.
int previousWordStart(int p) {
  --p;
  while (p >= 1 && charAt(p) == ' ') --p;
  if (p < 1) return 0;
  bool digits = isDigit(charAt(p));
  while (p > 1 && (digits ? isDigit(charAt(p - 1)) : isWordLetter(charAt(p - 1)))) --p;
  return p;
}

void nextWord() {
  int p = nextWordStart(f.cursor);
  if (p > f.maxLength) {
    f.cursor = endOfText();
    beepSound();
  } else {
    f.cursor = p;
    clickSound();
  }
}

void previousWord() {
  int p = previousWordStart(f.cursor);
  if (p < 1) {
    f.cursor = 1;
    beepSound();
  } else {
    f.cursor = p;
    clickSound();
  }
}

bool onlyConsonants(const std::string& word) {
  for (uint8_t c : upperAnsi(word))
    if (std::string("BCDFGHJKLMNPQRSTVXZ").find(static_cast<char>(c)) == std::string::npos) return false;
  return true;
}

// Past the number (a digit or "-" and the digits after it) or the word
// that starts at p; a sign stands alone.
int itemEnd(int p) {
  uint8_t c = charAt(p);
  bool number = isDigit(c) || c == '-';
  int end = p + 1;
  while (end <= f.maxLength && (number ? isDigit(charAt(end)) : isWordLetter(c) && isWordLetter(charAt(end)))) ++end;
  return end;
}

// F1: a number, a word (spelled when it has no vowel) or a single sign;
// the cursor ends after it.
void speakWordAtCursor() {
  int p = pastBlanks(f.cursor);
  if (p > f.maxLength) return beepSound();
  int end = itemEnd(p);
  std::string item = f.text.substr(p - 1, end - p);
  uint8_t c = charAt(p);
  if (isWordLetter(c) ? !onlyConsonants(item) : isDigit(c) || c == '-') speakText(item);
  else spellText(item);
  f.cursor = end;
}

// Ctrl+Backspace: the word at or before the cursor and the blanks after it.
void deleteWord() {
  if (f.cursor > 1 && charAt(f.cursor - 1) != ' ') f.cursor = std::max(previousWordStart(f.cursor), 1);
  int count = std::min(nextWordStart(f.cursor), f.maxLength + 1) - f.cursor;
  deleteCount(count);
}

// ---- the clipboard ----------------------------------------------------------

void copy() {
  std::string text = hasSelection() ? f.text.substr(selectionStart() - 1, selectionStop() - selectionStart())
                                    : f.text.substr(0, endOfText() - 1) + "\r\n";
  copyToClipboard(text.c_str());
}

// Only the clipboard's first line is taken; the selection (if any) is
// replaced and then covers what was pasted.
void paste() {
  std::vector<char> buffer(f.maxLength + 1, '\0');
  pasteFromClipboard(buffer.data(), buffer.size());
  std::string pasted(buffer.data());
  pasted = pasted.substr(0, pasted.find_first_of("\r\n"));
  if (f.firstKey) {
    clickSound();
    clickSound();
    blankFrom(1);
  }
  int at = f.cursor;
  if (hasSelection()) {
    at = f.cursor = selectionStart();
    f.text.erase(at - 1, selectionStop() - at);
  }
  f.text.insert(std::min<size_t>(at - 1, f.text.size()), pasted);
  f.text.resize(f.maxLength, ' ');
  f.anchor = at;
  f.selectionEnd = std::min(at + static_cast<int>(pasted.size()), f.maxLength + 1);
}

// ---- other keys ---------------------------------------------------------------

// F12: the word around the cursor without the signs that surround a link
// in a text (quotes, brackets of every kind, stops, dashes).
void openWordAtCursor() {
  int from = f.cursor, to = f.cursor;
  while (from > 1 && charAt(from - 1) != ' ') --from;
  while (to <= f.maxLength && charAt(to) != ' ') ++to;
  std::string word = f.text.substr(from - 1, to - from);
  const char* strip = "\"()*-.<=>[\\]^_{|}";
  size_t first = word.find_first_not_of(strip), last = word.find_last_not_of(strip);
  if (first == std::string::npos) return beepSound();
  openLink(word.substr(first, last - first + 1));
}

// Ctrl+F4: the keys typed after "_VELOC"; the last one, a digit, is the new speed.
void changeSpeed() {
  playMessage("_VELOC");
  uint8_t last;
  do last = readKeySpoken();
  while (keyPressed());
  if (last == 27 || last == 13) return;
  closeSpeech();
  initSpeech(last - '0', soundsFolder());
}

void speakRightChar() {
  if (f.cursor > f.maxLength) return beepSound();
  uint8_t c = charAt(f.cursor);
  if (f.alt && isAsciiLetter(c)) playMessage("_FON" + std::to_string(c));
  else speakChar(c);
  ++f.cursor;
}

void moveLeft() {
  if (f.cursor == 1) return beepSound();
  --f.cursor;
  speakChar(charAt(f.cursor));
}

void deleteKey() {
  if (!hasSelection()) return deleteAtCursor(true);
  deleteSelection();
}

void toggleEcho() {
  setEchoTyping(!echoTyping());
  playMessage(echoTyping() ? "_FALACI" : "_FALDLG");
}

void handleExtended(uint8_t code) {
  switch (code) {
    case 59:
      if (f.alt) f.exitCode = 104;
      else speakWordAtCursor();
      break;
    case 62: toggleEcho(); break;
    case 66: speakCurrentTime(); break;
    case 70: openWordAtCursor(); break;
    case 71: f.cursor = 1; break;
    case 75: moveLeft(); break;
    case 77: speakRightChar(); break;
    case 79: f.cursor = endOfText(); break;
    case 83: deleteKey(); break;
    case 94: speakText(f.text); break;
    case 97: changeSpeed(); break;
    case 101: speakCurrentDate(); break;
    case 102:
      if (f.alt) reviewScreen();
      else f.exitCode = 102;
      break;
    case 104: speakBattery(); break;
    case 115: previousWord(); break;
    case 116: nextWord(); break;
    case 254: paste(); break;
    case 255: copy(); break;
    default:
      if (code < 120 || code > 129) f.exitCode = code;  // Alt with a digit does nothing
  }
}

// The first key typed into a pre-filled answer replaces it.
void typeChar(uint8_t code) {
  if (f.firstKey && !blankFromCursor()) {
    clickSound();
    clickSound();
    if (code >= 32) blankFrom(1);
  }
  if (code >= 32) insertChar(code);
}

void handleOrdinary(uint8_t code) {
  if (code != 3 && code != 22) clearSelection();
  switch (code) {
    case 2: case 9: case 10: case 13: case 27: f.exitCode = code; break;
    case 3: copy(); break;
    case 4: blankFrom(f.cursor); playMessage("_APFCPO"); break;
    case 8:
      if (f.cursor == 1) return beepSound();
      --f.cursor;
      deleteAtCursor(true);
      break;
    case 11: speakText(std::to_string(f.cursor)); break;
    case 19: moveRestToFront(); break;
    case 21:
      f.text = f.saved, f.cursor = 1;
      for (int i = 0; i < 3; ++i) beepSound();
      break;
    case 22: paste(); break;
    case 25: blankFrom(1); playMessage("_CPOAPA"); f.cursor = 1; break;
    case 28: dialTones(f.text); break;
    case 127: deleteWord(); break;
    default: typeChar(code);
  }
}

// Delete acts on the selection Shift made; the clipboard keys copy it or
// paste over it.
bool keepsSelection(uint8_t code) { return code == 83 || code == 254 || code == 255; }

// One key after silencing speech; a special key's code follows its 0, and
// after the codes 16 to 18 one more code is the key.
void handleNextKey() {
  uint8_t code = readKey();
  stopSpeech();
  KeyModifiers held = keyModifiers();
  f.shift = held.shift, f.alt = held.alt;
  if (code != 0) return handleOrdinary(code);
  code = readKey();
  if (code >= 16 && code <= 18) code = readKey();
  f.alt = keyModifiers().alt;
  if (f.shift && f.anchor == 0) f.anchor = f.cursor;
  if (!f.shift && !keepsSelection(code)) clearSelection();
  handleExtended(code);
  if (f.shift) f.selectionEnd = f.cursor;
}

void startField(const std::string& text, int column, int row, int width, int maxLength) {
  f = Field();
  f.maxLength = std::clamp(maxLength, 0, kLongestField);
  f.width = std::clamp(width, 0, f.maxLength);
  if (row == kGridRows && column + f.width > kGridCols) --f.width;
  f.column = column, f.row = row;
  f.text = text.substr(0, f.maxLength);
  f.text.resize(f.maxLength, ' ');
  f.saved = f.text;
  brailleEnter(BrailleContext::Field, routeCursor);
}

int endField(std::string& text) {
  enlargedLineRefresh();
  brailleLeave();
  gotoXY(f.column, f.row);
  writeSpan(1, f.width + 1);
  gotoXY(f.column, f.row);
  text = f.text.substr(0, endOfText() - 1);
  return f.exitCode;
}

}  // namespace

int editField(std::string& text, int column, int row, int width, int maxLength) {
  startField(text, column, row, width, maxLength);
  while (f.exitCode == kStillEditing) {
    showCycle();
    handleNextKey();
    f.firstKey = false;
  }
  return endField(text);
}

int editFieldAt(std::string& text, int column, int row, int maxLength) {
  return editField(text, column, row, 79 - column, maxLength);
}

std::string readLineSpoken() {
  std::string text;
  int column = whereX(), row = whereY();
  if (editFieldAt(text, column, row, 255) == 27) {
    gotoXY(column, row);
    std::string blanks(text.size(), ' ');
    writeToConsole(blanks.data(), blanks.size());
    gotoXY(column, row);
    text.clear();
  }
  writeToConsole("\r\n", 2);
  return text;
}

// ---- opening a link -------------------------------------------------------------

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A program named without a drive or root lies in the current folder.
std::string programInFolder(const std::string& text, const std::string& folder) {
  bool rooted = (text.size() >= 2 && isAsciiLetter(static_cast<uint8_t>(text[0])) && text[1] == ':') ||
                startsWith(text, "\\");
  if (rooted) return text;
  return folder + (!folder.empty() && folder.back() == '\\' ? "" : "\\") + text;
}

}  // namespace

// Web addresses go to the configured browser (PROG.HTM), other documents
// to the program configured for their extension (PROG.<ext>); without one
// the desktop's opener takes them ("www." given a scheme it can follow).
void openLink(const std::string& text) {
  std::string folder = currentFolder(), program, parameters = text;
  bool web = startsWith(text, "http://") || startsWith(text, "https://") || startsWith(text, "www.");
  size_t dot = text.find('.');
  std::string extension = dot == std::string::npos ? "" : upperAnsi(text.substr(dot + 1, 3));
  if (!web && (extension == "EXE" || extension == "COM")) {
    program = programInFolder(text, folder);
    parameters.clear();
  } else {
    program = readConfigValue("OUVINO", web ? "PROG.HTM" : "PROG." + extension);
  }
  if (program.empty()) {
    program = startsWith(text, "www.") ? "http://" + text : text;
    parameters.clear();
  }
  waitWhileSpeaking();
  shellOpenNormal(program, folder, parameters);
  waitWhileSpeaking();
}
