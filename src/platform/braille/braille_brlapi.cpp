// The braille display through BRLTTY's BrlAPI: the connection, the text
// written in the display's own braille table (BRLTTY converts the UTF-8 we
// send), and the keys we take: routing, line up and down, panning, and what
// is typed on the display's keyboard.  Every other key stays with BRLTTY.
// Owns the one connection handle; used by one thread at a time.
#include "platform/braille/braille.h"

#include <brlapi.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "base/codepage.h"
#include "platform/library/library.h"

namespace {

brlapi_handle_t* handle = nullptr;
bool lost = false;
int displayCells = 0;

// BrlAPI's own handler ends the program on an error packet: a display that
// goes away only ends the connection.
void onException(brlapi_handle_t*, int, brlapi_packetType_t, const void*, size_t) { lost = true; }

// A write to a BRLTTY that has gone raises SIGPIPE in the writing thread;
// blocked there, the write fails instead.
void keepPipeSignalHere() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Our keys only: the routing keys of every cell, the line and panning
// commands, and characters.
bool takeOurKeys() {
  if (brlapi__ignoreAllKeys(handle) < 0) return false;
  brlapi_keyCode_t route = BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_ROUTE;
  brlapi_keyCode_t moves[] = {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_LNUP, BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_LNDN,
                              BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT, BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT};
  brlapi_keyCode_t typed = BRLAPI_KEY_TYPE_SYM;
  return brlapi__acceptKeys(handle, brlapi_rangeType_command, &route, 1) >= 0 &&
         brlapi__acceptKeys(handle, brlapi_rangeType_key, moves, 4) >= 0 &&
         brlapi__acceptKeys(handle, brlapi_rangeType_type, &typed, 1) >= 0;
}

void closeHandle() {
  if (!handle) return;
  brlapi__closeConnection(handle);
  free(handle);
  handle = nullptr;
  displayCells = 0;
}

// The terminal the program runs on when BRLTTY knows it (a console or a
// terminal window on one); else the root of BRLTTY's terminals, which a
// display without a screen reader shows.
bool enterTerminal() {
  if (brlapi__enterTtyMode(handle, BRLAPI_TTY_DEFAULT, nullptr) >= 0) return true;
  return brlapi__enterTtyModeWithPath(handle, nullptr, 0, nullptr) >= 0;
}

// Characters typed on the display's keyboard come as characters of the
// user's braille table, not as dots.
void typedAsCharacters() {
  brlapi_param_retainDots_t retain = 0;
  brlapi__setParameter(handle, BRLAPI_PARAM_RETAIN_DOTS, 0, BRLAPI_PARAMF_LOCAL, &retain, sizeof retain);
}

bool brlapiConnect() {
  keepPipeSignalHere();
  closeHandle();
  lost = false;
  handle = static_cast<brlapi_handle_t*>(malloc(brlapi_getHandleSize()));
  if (!handle) return false;
  if (brlapi__openConnection(handle, nullptr, nullptr) < 0) {
    free(handle);
    handle = nullptr;
    return false;
  }
  brlapi__setExceptionHandler(handle, onException);
  unsigned int width = 0, height = 0;
  bool ready = brlapi__getDisplaySize(handle, &width, &height) >= 0 && width > 0 && enterTerminal() &&
               takeOurKeys();
  if (ready) typedAsCharacters();
  if (!ready || lost) {
    closeHandle();
    return false;
  }
  displayCells = static_cast<int>(width);
  return true;
}

int brlapiCells() { return handle ? displayCells : 0; }

bool brlapiShow(const std::string& text, int cursor) {
  if (!handle || lost) return false;
  std::string utf8 = ansiToUtf8(text);
  std::vector<unsigned char> orMask(text.size(), 0);
  if (cursor >= 1 && cursor <= static_cast<int>(text.size())) orMask[cursor - 1] = BRLAPI_DOT7 | BRLAPI_DOT8;
  brlapi_writeArguments_t w = BRLAPI_WRITEARGUMENTS_INITIALIZER;
  w.regionBegin = 1;
  w.regionSize = static_cast<int>(text.size());
  w.text = utf8.c_str();
  w.textSize = static_cast<int>(utf8.size());
  w.orMask = orMask.data();
  w.cursor = BRLAPI_CURSOR_OFF;
  w.charset = "UTF-8";
  return brlapi__write(handle, &w) >= 0 && !lost;
}

int brlapiKeyDescriptor() { return handle ? brlapi__getFileDescriptor(handle) : -1; }

std::string utf8Of(uint32_t cp) {
  std::string s;
  if (cp < 0x80) s += static_cast<char>(cp);
  else if (cp < 0x800) s += {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
  else if (cp < 0x10000)
    s += {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
          static_cast<char>(0x80 | (cp & 0x3F))};
  return s;
}

// A character typed on the display in the program's code page; 0 when it
// has none there.
int typedCharacter(uint32_t sym) {
  uint32_t cp = sym & BRLAPI_KEY_SYM_UNICODE ? sym & 0xFFFFFF : sym;
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  std::string ansi;
  if (cp < 0xA0 || !utf8ToAnsiStrict(utf8Of(cp), ansi) || ansi.size() != 1) return 0;
  return static_cast<uint8_t>(ansi[0]);
}

struct SymKey {
  uint32_t sym;
  BrailleKey::Kind kind;
  int value;
};

// The editing keys a display's keyboard sends, as the PC keyboard gives them.
constexpr SymKey kSymKeys[] = {
    {BRLAPI_KEY_SYM_BACKSPACE, BrailleKey::Typed, 8}, {BRLAPI_KEY_SYM_TAB, BrailleKey::Typed, 9},
    {BRLAPI_KEY_SYM_LINEFEED, BrailleKey::Typed, 13}, {BRLAPI_KEY_SYM_ESCAPE, BrailleKey::Typed, 27},
    {BRLAPI_KEY_SYM_HOME, BrailleKey::TypedSpecial, 71}, {BRLAPI_KEY_SYM_END, BrailleKey::TypedSpecial, 79},
    {BRLAPI_KEY_SYM_LEFT, BrailleKey::TypedSpecial, 75}, {BRLAPI_KEY_SYM_RIGHT, BrailleKey::TypedSpecial, 77},
    {BRLAPI_KEY_SYM_UP, BrailleKey::TypedSpecial, 72},   {BRLAPI_KEY_SYM_DOWN, BrailleKey::TypedSpecial, 80},
    {BRLAPI_KEY_SYM_DELETE, BrailleKey::TypedSpecial, 83}};

bool symKey(uint32_t sym, BrailleKey& key) {
  for (const SymKey& k : kSymKeys)
    if (k.sym == sym) {
      key = {k.kind, k.value};
      return true;
    }
  int c = typedCharacter(sym);
  key = {BrailleKey::Typed, c};
  return c != 0;
}

bool commandKey(brlapi_keyCode_t code, BrailleKey& key) {
  brlapi_keyCode_t command = code & (BRLAPI_KEY_TYPE_MASK | BRLAPI_KEY_CMD_BLK_MASK);
  int argument = static_cast<int>(code & BRLAPI_KEY_CMD_ARG_MASK);
  if (command == (BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_ROUTE)) {
    key = {BrailleKey::Route, argument + 1};
    return true;
  }
  switch (code & (BRLAPI_KEY_TYPE_MASK | BRLAPI_KEY_CODE_MASK)) {
    case BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_LNUP: key = {BrailleKey::LineUp, 0}; return true;
    case BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_LNDN: key = {BrailleKey::LineDown, 0}; return true;
    case BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINLT: key = {BrailleKey::PanLeft, 0}; return true;
    case BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT: key = {BrailleKey::PanRight, 0}; return true;
    default: return false;
  }
}

// A key we cannot use (a character outside the code page) is passed over.
int brlapiReadKey(BrailleKey& key) {
  for (;;) {
    if (!handle || lost) return -1;
    brlapi_keyCode_t code = 0;
    int got = brlapi__readKey(handle, 0, &code);
    if (got < 0 || lost) return -1;
    if (got == 0) return 0;
    bool ours = (code & BRLAPI_KEY_TYPE_MASK) == BRLAPI_KEY_TYPE_SYM
                    ? symKey(static_cast<uint32_t>(code & BRLAPI_KEY_CODE_MASK), key)
                    : commandKey(code, key);
    if (ours) return 1;
  }
}

const BrailleDisplay brlapiDisplay = {"brlapi",          brlapiConnect, brlapiCells, brlapiShow,
                                      brlapiKeyDescriptor, brlapiReadKey, closeHandle};

}  // namespace

OUVINO_BACKEND_ENTRY { return &brlapiDisplay; }
