// DIGITA, ACIONA, CLICA, TRANSFERE, JANELA, CAPTURA and HANDLE over the
// input macros and the desktop in use.  Owns no state; statusCode is set
// by JANELA only.
#include "commands/automation_commands.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "services/desktop.h"
#include "services/input_macros.h"
#include "speech/speech.h"

namespace {

// Every key typed by DIGITA and every pressKey call here passes this pause, so a text of n
// characters takes at least n times 100 ms.
constexpr unsigned kTypePauseMs = 100;
constexpr size_t kTitleCapacity = 143;   // JANELA reads titles into 144 bytes
// CAPTURA's result is cut to 254 characters, and the CAMPO buffer has one byte more for the NUL.
constexpr size_t kCaptureCapacity = 254;
constexpr size_t kClipboardOut = 1024;   // TRANSFERE DE: a buffer of 1025 bytes
constexpr size_t kClipboardIn = 1024;    // TRANSFERE PARA: 1023 characters and the NUL
constexpr int64_t kScreenCoordinateLimit = 32767;  // no desktop reaches further (X: 16 bits)

struct KeyName {
  const char* name;
  int virtualKey;
};

// Names are compared exactly, so the caller must upper-case first; several names share one key
// (ESC and ESCAPE are both 27, PAGEUP and PRIOR both 33).
const KeyName kKeyNames[] = {
    {"UP", 38},      {"DOWN", 40},   {"LEFT", 37},  {"RIGHT", 39},    {"ESCAPE", 27},  {"ESC", 27},
    {"ENTER", 13},   {"RETURN", 13}, {"BACKSPACE", 8}, {"TAB", 9},    {"INS", 45},     {"HOME", 36},
    {"DEL", 46},     {"DELETE", 46}, {"END", 35},   {"PAGEUP", 33},   {"PRIOR", 33},   {"PAGEDN", 34},
    {"NEXT", 34},    {"SNAPSHOT", 44}};

// A case-sensitive match, unlike startsUpper: "ctrl+" is only taken because parseKeyName receives
// upper-cased text.
bool stripPrefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Digits only, at most what a virtual key can be.
bool keyNumber(std::string_view digits, int& virtualKey) {
  // Three digits keep the sum below 1000, so it cannot overflow; "#0065" fails on length and
  // "#256" fails at the range test below.
  if (digits.empty() || digits.size() > 3) return false;
  virtualKey = 0;
  for (char c : digits) {
    if (!isDigit(static_cast<unsigned char>(c))) return false;
    virtualKey = virtualKey * 10 + (c - '0');
  }
  return virtualKey <= 255;
}

bool functionKey(std::string_view name, int& virtualKey) {
  int number;
  // A lone "F" fails on size, and "F13" fails the range; F1 gives 112 and F12 gives 123.
  if (name.size() < 2 || name[0] != 'F' || !keyNumber(name.substr(1), number)) return false;
  if (number < 1 || number > 12) return false;
  virtualKey = 111 + number;
  return true;
}

bool namedVirtualKey(std::string_view name, int& virtualKey) {
  for (const KeyName& k : kKeyNames)
    if (name == k.name) {
      virtualKey = k.virtualKey;
      return true;
    }
  if (functionKey(name, virtualKey)) return true;
  // parseKeyName has already refused empty text, so name[0] exists; a lone "#" fails because
  // keyNumber refuses no digits.
  if (name[0] == '#') return keyNumber(name.substr(1), virtualKey);
  if (name.size() != 1) return false;
  // A single character is its own key code, so the upper-cased "A" gives 65.
  virtualKey = static_cast<uint8_t>(name[0]);
  return true;
}

enum class ClickKind { Single, Double, Move };

ClickKind takeClickKind(std::string_view& args) {
  ClickKind kind = ClickKind::Single;
  // The word needs no blank after it: "DUPLO10,20" still takes a double click.
  if (startsUpper(args, "DUPLO")) kind = ClickKind::Double, args.remove_prefix(5);
  else if (startsUpper(args, "NULO")) kind = ClickKind::Move, args.remove_prefix(4);
  args = trimView(args);
  return kind;
}

void clickOrigin(std::string_view& args, int64_t& x, int64_t& y) {
  // TELA leaves the origin at 0,0, so coordinates are absolute; otherwise a window at left 100
  // with frame 8 and top 50 gives an origin of 108,54.
  x = y = 0;
  if (startsUpper(args, "TELA")) {
    args.remove_prefix(4);
    return;
  }
  int left, top, frame;
  foregroundWindowOrigin(left, top, frame);
  x = int64_t(left) + frame;
  y = int64_t(top) + 4;
}

// Origin and offset added without overflow, the sum held to what a screen
// coordinate can be.
int screenCoordinate(int64_t origin, int offset) {
  // For example, an origin of 32000 plus an offset of 1000 becomes 32767, and a large negative sum
  // becomes -32767.
  return int(std::clamp<int64_t>(origin + offset, -kScreenCoordinateLimit, kScreenCoordinateLimit));
}

void act(ClickKind kind, int x, int y) {
  if (kind == ClickKind::Double) doubleClickAt(x, y);
  else if (kind == ClickKind::Move) moveMouse(x, y);
  else clickAt(x, y);
}

// The text up to the first blank, upper-cased, and the rest trimmed.
std::string takeWord(std::string_view& args) {
  // Only a space ends the word; with no space the whole text is the word and nothing is left.
  size_t blank = args.find(' ');
  std::string word = upperAnsi(std::string(args.substr(0, blank)));
  args = blank == std::string_view::npos ? std::string_view() : trimView(args.substr(blank));
  return word;
}

struct TitlePattern {
  std::string text;
  bool atStart = false, atEnd = false;
};

TitlePattern makePattern(std::string text) {
  TitlePattern p;
  // A pattern of "*" alone becomes empty text with atStart set; find returns 0 for empty text, so
  // it matches every window that counts.
  if (!text.empty() && text[0] == '*') text.erase(0, 1), p.atStart = true;
  if (!text.empty() && text.back() == '*') text.pop_back(), p.atEnd = true;
  p.text = text;
  return p;
}

// Only the pattern's first occurrence in the title counts.
bool titleMatches(const std::string& upperTitle, const TitlePattern& p) {
  // With the title "AB AB" and the pattern "AB*", the find stops at 0, and 0 plus 2 is not 5, so
  // there is no match even though the second "AB" ends the title.
  size_t at = upperTitle.find(p.text);
  if (at == std::string::npos) return false;
  if (p.atStart && at != 0) return false;
  return !p.atEnd || at + p.text.size() == upperTitle.size();
}

bool windowCounts(const DesktopWindow& w) {
  return !w.disabled && (w.visible || w.minimized) && !w.title.empty();
}

bool windowAction(const std::string& word, WindowAction& action) {
  if (word == "FECHA") action = WindowAction::Close;
  else if (word == "NORMAL") action = WindowAction::Normal;
  else if (word == "MAXIMIZA") action = WindowAction::Maximize;
  else if (word == "MINIMIZA") action = WindowAction::Minimize;
  else return false;
  return true;
}

std::string capturedField() {
  // Home, Shift+End, then Ctrl+Insert: the focused field's line is selected and copied, then read
  // back from the clipboard.
  pressKey(36, false, false, false, kTypePauseMs);
  pressKey(35, false, true, false, kTypePauseMs);
  pressKey(45, true, false, false, kTypePauseMs);
  char buffer[kCaptureCapacity + 1] = "";
  pasteFromClipboard(buffer, sizeof buffer);
  return buffer;
}

bool capture(const std::string& word, std::string& text) {
  const DesktopBackend& d = desktop();
  // An unknown word leaves empty text, and the result is always true.
  if (word == "TITULO" || word == ansi("TÍTULO") || word == "ATIVA") text = foregroundWindowTitle();
  else if (word == "FOCO") text = d.focusTitle();
  else if (word == "CAMPO") text = capturedField();
  else text.clear();
  if (text.size() > kCaptureCapacity) text.resize(kCaptureCapacity);
  return true;
}

}  // namespace

bool parseKeyName(std::string_view text, NamedKey& key) {
  // The prefixes are taken only in this order, so "SHIFT+CTRL+A" leaves "CTRL+A", which names no
  // key.
  key.ctrl = stripPrefix(text, "CTRL+");
  key.shift = stripPrefix(text, "SHIFT+");
  key.alt = stripPrefix(text, "ALT+");
  return !text.empty() && namedVirtualKey(text, key.virtualKey);
}

bool cmdDigita(std::string_view args) {
  std::string text;
  if (!readValue(args, text)) return false;
  args = trimView(args);
  // Only a lone "&" after the value holds back Enter; any other text fails before anything is
  // typed.
  bool enter = args != "&";
  if (enter && !args.empty()) return false;
  if (!typeText(text, kTypePauseMs)) {
    sayLine(ansi("Digitação interrompida."));
    return false;
  }
  if (enter) pressCombo(13, 1, true);
  return true;
}

bool cmdAciona(std::string_view args) {
  std::string text;
  if (!readValue(args, text) || !trimView(args).empty() || text.empty()) return false;
  // A one-character text is pressed as that character, with no name lookup and no upper-casing.
  if (text.size() == 1) {
    pressCharKey(static_cast<uint8_t>(text[0]));
    return true;
  }
  NamedKey key;
  if (!parseKeyName(upperAnsi(text), key)) return false;
  pressKey(key.virtualKey, key.ctrl, key.shift, key.alt, kTypePauseMs);
  return true;
}

// The click happens before the check of what follows y, as it always has.
bool cmdClica(std::string_view args) {
  args = trimView(args);
  ClickKind kind = takeClickKind(args);
  int64_t originX, originY;
  int x, y;
  clickOrigin(args, originX, originY);
  if (!readDecimal(args, x)) return false;
  args = trimView(args);
  // The comma between x and y is optional: "10,20" and "10 20" read alike.
  if (!args.empty() && args[0] == ',') args = trimView(args.substr(1));
  if (!readDecimal(args, y)) return false;
  act(kind, screenCoordinate(originX, x), screenCoordinate(originY, y));
  // Text after y makes the command fail only after the click has happened.
  return trimView(args).empty();
}

bool cmdTransfere(std::string_view args) {
  // The blank is part of the keyword, so "DE" with nothing after it is refused.
  bool out = startsUpper(args, "DE ");
  if (!out && !startsUpper(args, "PARA ")) return false;
  args.remove_prefix(out ? 3 : 5);
  int slot;
  if (!readVariable(args, slot) || !trimView(args).empty()) return false;
  if (out) {
    // At most 1024 characters reach the clipboard.
    copyToClipboard(variable(slot).substr(0, kClipboardOut).c_str());
    return true;
  }
  char buffer[kClipboardIn] = "";
  pasteFromClipboard(buffer, sizeof buffer);
  variable(slot) = buffer;
  return true;
}

bool cmdJanela(std::string_view args) {
  // The status is 0 when a window is acted on and 1 when none matches; an unknown action word
  // fails only when some window matches.
  interp.statusCode = 0;
  std::string word = takeWord(args), patternText;
  if (!readValue(args, patternText)) return false;
  TitlePattern pattern = makePattern(patternText);
  std::vector<DesktopWindow> windows;
  desktop().listWindows(windows);
  for (const DesktopWindow& w : windows) {
    if (!windowCounts(w) || !titleMatches(upperAnsi(w.title.substr(0, kTitleCapacity)), pattern)) continue;
    WindowAction action;
    if (!windowAction(word, action)) return false;
    desktop().act(w.id, action);  // a window gone meanwhile is no failure
    return true;
  }
  interp.statusCode = 1;
  return true;
}

bool cmdCaptura(std::string_view args) {
  std::string word = takeWord(args), text;
  int slot;
  if (!readVariable(args, slot)) return false;
  // capture always succeeds, so the variable is always written, empty for an unknown word.
  capture(word, text);
  variable(slot) = text;
  return true;
}

bool cmdHandle(std::string_view args) {
  int slot;
  if (!readVariable(args, slot)) return false;
  // The console window's number is stored as decimal text.
  variable(slot) = intToText(static_cast<int64_t>(consoleWindowId()));
  return true;
}
