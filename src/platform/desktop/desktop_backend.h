// The desktop the automation commands drive: synthetic keys and pointer
// events, the keyboard layout as Windows programs ask it (virtual keys and
// VkKeyScanA), and the other programs' windows.  One backend is chosen at
// start-up (services/desktop.cpp): the X display when one opens, else a
// desktop holding only the console.  No X type appears here; only the X
// backend's own files include X headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Key codes in VkKeyScanA's layout: low byte the virtual key, high byte the
// modifiers it needs.  AltGr is a modifier of its own here (Windows reports
// it as Ctrl+Alt, which an X keyboard does not take for AltGr).
constexpr int kScanShift = 0x100, kScanCtrl = 0x200, kScanAlt = 0x400, kScanAltGr = 0x800;
// The virtual key that stands for AltGr (VK_RMENU).
constexpr int kVirtualAltGr = 165;

struct DesktopWindow {
  uint64_t id = 0;
  std::string title;  // Windows-1252
  bool visible = false, minimized = false, disabled = false;
};

enum class WindowAction { Close, Normal, Maximize, Minimize };
enum class WindowState { Normal, Maximized, Minimized, Gone };

struct DesktopBackend {
  const char* name;
  // Keyboard.
  int (*keyScan)(uint8_t ch);          // VkKeyScanA: -1 when the layout has no key for it
  int (*deadKeyScan)(uint8_t accent);  // the dead key of an accent (` ´ ^ ~ ¨), -1 when none
  void (*key)(int virtualKey, bool up);
  // Types a character the layout has no key for (a spare key mapped for
  // the moment); false when it cannot.
  bool (*typeCharacter)(uint8_t ch);
  void (*settle)();  // after the pause that follows a character: spare keys given back
  // Pointer: buttons 0 left, 1 right, 2 middle.
  void (*movePointer)(int x, int y);
  void (*button)(int button, bool up);
  bool (*pointerPosition)(int& x, int& y);
  // Windows: top-level windows, the topmost first.
  void (*listWindows)(std::vector<DesktopWindow>& windows);
  bool (*act)(uint64_t window, WindowAction action);
  WindowState (*state)(uint64_t window);
  uint64_t (*foreground)();  // 0: none
  std::string (*title)(uint64_t window);
  // The window's outer left and top edges and the width of its side frame.
  bool (*frame)(uint64_t window, int& left, int& top, int& frameWidth);
  std::string (*focusTitle)();  // the title of the window holding the input focus
  // The desktop's clipboard (null where there is none): the text another
  // program holds ("" when none; false when it could not be read), taking
  // it with our text, and answering those who ask for ours.
  bool (*clipboardGet)(std::string& ansiText);
  bool (*clipboardSet)(const std::string& ansiText);
  void (*serveClipboard)();
};

// Operations refused so far because a desktop's connection was lost (the
// one it was lost in counted): a command that raised it met the loss.
inline uint64_t desktopRefusedOperations = 0;

// The X display's desktop, opened on the first call; null when no display
// can be opened (DISPLAY unset or unreachable) or the backend's module
// (libouvino_desktop.so, loaded at that first call) is missing.
const DesktopBackend* x11Desktop();
// What that module gives through its entry.
struct DesktopModule {
  const DesktopBackend* (*open)();
};
