// The console window on SDL2: a window sized to the grid's cells, a canvas
// holding the grid's pixels, the dirty cells and pending scrolls that the
// grid's notices leave, and the composition of canvas, overlay picture and
// caret into the window.  Drawing is done when the window is shown: at most
// once a frame while writes pour in, at once before every wait.  Owns the
// SDL window and canvas; reads the grid, never writes it.
#include "console/window/window_internal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/overlay.h"
#include "console/video_settings.h"
#include "base/clock.h"
#include "base/codepage.h"
#include "base/program.h"
#include "platform/ending/ending.h"
#include "platform/library/library.h"
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include "base/speech_log.h"

namespace {

constexpr uint64_t kFrameMs = 16;
constexpr unsigned kKeyWaitSliceMs = 250;
constexpr int kCaretHeight = 2;

struct WindowState {
  bool videoStarted = false;
  SDL_Window* window = nullptr;
  SDL_Surface* canvas = nullptr;  // the grid's pixels, XRGB
  CellMetrics cell;
  bool focused = false, reading = false;
  bool showPending = false;       // the window shows less than it should
  uint64_t lastShownMs = 0;
  int frames = 0;
  int pendingScroll = 0;          // rows the canvas still has to move up
  bool magnifying = false;        // the right button is held (earlier build)
  int magnifierX = 0, magnifierY = 0;
  std::array<int, kGridRows> dirtyFrom{}, dirtyTo{};
};

WindowState w;
std::atomic<bool> eventsRunning{false};
std::atomic<uint32_t> wakeType{0};

// Set as the module loads, before the window starts SDL (the audio's module
// sets it before it does): SDL's
// own SIGINT and SIGTERM handlers would only queue a quit event that a
// program without the window never reads, so the signals would be lost.
const bool signalsLeftAlone = SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

bool startVideo() {
  if (w.videoStarted) return true;
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  w.videoStarted = true;
  wakeType = SDL_RegisterEvents(1);
  eventsRunning = true;
  return true;
}

void stopVideo() {
  if (!w.videoStarted) return;
  eventsRunning = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  w.videoStarted = false;
}

bool driverAsked(const char* driver) {
  std::string asked = programEnv("SDL_VIDEODRIVER");
  return !asked.empty() && ansiEqualNoCase(asked, driver);
}

// ---- the display going away ----

// Xlib's own answer to a lost connection ends the process, and with it the
// speech, the script and any recording it keeps.  The window's connection
// notes its loss instead; from the next pump on nothing more is asked of
// it (SDL's video, its window and its connection are left as they are) and
// the headless console carries the run on with the grid as it was.
std::atomic<bool> displayLost{false};

void noteDisplayLost(Display*, void*) { displayLost = true; }

// Returns, so that the lost connection's own exit handler decides.
int returnToExitHandler(Display*) { return 0; }

void watchDisplay() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(returnToExitHandler);
  XSetIOErrorExitHandler(info.info.x11.display, noteDisplayLost, nullptr);
}

bool windowUp() { return w.window && !displayLost; }

void carryOnHeadless(const char* why) {
  fprintf(stderr, "The console window %s; going on without the window\n", why);
  speechLog("console", "headless");
  consoleCarryOnWith(&headlessConsoleBackend);
}

void carryOnIfLost() {
  if (!displayLost || !w.window) return;
  eventsRunning = false;
  w.videoStarted = false;
  w.window = nullptr;
  SDL_FreeSurface(w.canvas);
  w.canvas = nullptr;
  windowFontClose();
  carryOnHeadless("'s display was lost");
}

void markCells(int row, int from, int to) {
  w.dirtyFrom[row] = std::min(w.dirtyFrom[row], from);
  w.dirtyTo[row] = std::max(w.dirtyTo[row], to);
  w.showPending = true;
}

void markAll() {
  for (int row = 0; row < kGridRows; ++row) markCells(row, 0, kGridCols);
  w.pendingScroll = 0;
}

void clearMarks() {
  w.dirtyFrom.fill(kGridCols);
  w.dirtyTo.fill(0);
}

// The slow display's scroll: the pixels move up (once, when shown), so only
// the new bottom row and the cells marked since need drawing.
void scrollMarks() {
  std::copy(w.dirtyFrom.begin() + 1, w.dirtyFrom.end(), w.dirtyFrom.begin());
  std::copy(w.dirtyTo.begin() + 1, w.dirtyTo.end(), w.dirtyTo.begin());
  w.dirtyFrom[kGridRows - 1] = kGridCols;
  w.dirtyTo[kGridRows - 1] = 0;
  markCells(kGridRows - 1, 0, kGridCols);
  if (++w.pendingScroll >= kGridRows) markAll();
}

void shiftCanvas(int rows) {
  uint8_t* pixels = static_cast<uint8_t*>(w.canvas->pixels);
  size_t shift = static_cast<size_t>(rows) * w.cell.height * w.canvas->pitch;
  size_t total = static_cast<size_t>(w.canvas->h) * w.canvas->pitch;
  if (shift < total) memmove(pixels, pixels + shift, total - shift);
}

// Runs of equal attribute, as the text calls of a painting window.
void drawRow(int row, int from, int to) {
  std::string text = readScreenRow(row + 1);
  for (int x = from; x < to;) {
    uint8_t attr = readScreenAttr(row + 1, x + 1);
    int end = x + 1;
    while (end < to && readScreenAttr(row + 1, end + 1) == attr) ++end;
    windowDrawCells(w.canvas, x * w.cell.width, row * w.cell.height, reinterpret_cast<const uint8_t*>(&text[x]),
                    end - x, logicalColour(attr & 0x0F), logicalColour(attr >> 4), 1);
    x = end;
  }
}

void renderCanvas() {
  if (w.pendingScroll > 0) shiftCanvas(w.pendingScroll);
  w.pendingScroll = 0;
  for (int row = 0; row < kGridRows; ++row)
    if (w.dirtyTo[row] > w.dirtyFrom[row]) drawRow(row, w.dirtyFrom[row], w.dirtyTo[row]);
  clearMarks();
}

void drawOverlay(SDL_Surface* screen) {
  int x = 0, y = 0;
  const OverlayImage* image = currentOverlay(x, y);
  if (!image || image->width <= 0 || image->height <= 0) return;
  SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image->rgb.data()), image->width,
                                                            image->height, 24, image->width * 3, SDL_PIXELFORMAT_RGB24);
  if (!picture) return;
  SDL_Rect at{x, y, image->width, image->height};
  SDL_BlitSurface(picture, nullptr, screen, &at);
  SDL_FreeSurface(picture);
}

// The caret inverts what lies under it, a bar on the character's base line.
void drawCaret(SDL_Surface* screen) {
  if (!w.reading || !w.focused || screen->format->BytesPerPixel != 4) return;
  int left = (whereX() - 1) * w.cell.width, top = (whereY() - 1) * w.cell.height + w.cell.ascent;
  for (int y = std::max(top, 0); y < std::min(top + kCaretHeight, screen->h); ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch);
    for (int x = std::max(left, 0); x < std::min(left + w.cell.width, screen->w); ++x) {
      Uint8 r, g, b;
      SDL_GetRGB(row[x], screen->format, &r, &g, &b);
      row[x] = SDL_MapRGB(screen->format, 255 - r, 255 - g, 255 - b);
    }
  }
}

// The pixel shown at `at` when the window is enlarged by factor around
// centre: the centre stays where it is (floor division on both sides).
int magnifiedSource(int at, int centre, int factor) {
  int offset = at - centre;
  return centre + (offset >= 0 ? offset / factor : -((-offset + factor - 1) / factor));
}

// The window's own composition, enlarged around the pointer.  AMPLIF 0 or 1
// enlarges nothing: the window stays as it is (no division by zero, and
// the text stays readable).
void drawMagnified(SDL_Surface* screen) {
  int factor = videoSettings().magnifierFactor;
  if (!w.magnifying || factor < 2 || screen->format->BytesPerPixel != 4) return;
  std::vector<uint32_t> copy(static_cast<size_t>(screen->w) * screen->h);
  auto row = [&](int y) { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(screen->pixels) + y * screen->pitch); };
  for (int y = 0; y < screen->h; ++y) std::copy(row(y), row(y) + screen->w, copy.begin() + y * screen->w);
  for (int y = 0; y < screen->h; ++y) {
    int from = std::clamp(magnifiedSource(y, w.magnifierY, factor), 0, screen->h - 1);
    for (int x = 0; x < screen->w; ++x)
      row(y)[x] = copy[from * screen->w + std::clamp(magnifiedSource(x, w.magnifierX, factor), 0, screen->w - 1)];
  }
}

void show() {
  if (!windowUp()) return;
  renderCanvas();
  SDL_Surface* screen = SDL_GetWindowSurface(w.window);
  if (!screen) return;
  if (SDL_MUSTLOCK(screen)) SDL_LockSurface(screen);
  if (screen->w > w.canvas->w || screen->h > w.canvas->h) SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
  SDL_BlitSurface(w.canvas, nullptr, screen, nullptr);
  drawOverlay(screen);
  drawCaret(screen);
  drawMagnified(screen);
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  SDL_UpdateWindowSurface(w.window);
  w.showPending = false;
  w.lastShownMs = clockMonotonicMs();
  ++w.frames;
}

void showIfDue() {
  if (w.showPending && clockMonotonicMs() - w.lastShownMs >= kFrameMs) show();
}

// ---- creating the window ----

// CANTOTELA's "maximised" window is the grid-sized one in the top-left
// corner of the work area; the window never grows past the grid or the screen.
bool createWindow(const SDL_Rect& work, const SDL_Rect& screen) {
  int gridWidth = kGridCols * w.cell.width, gridHeight = kGridRows * w.cell.height;
  w.canvas = SDL_CreateRGBSurfaceWithFormat(0, gridWidth, gridHeight, 32, SDL_PIXELFORMAT_RGB888);
  if (!w.canvas) return false;
  SDL_FillRect(w.canvas, nullptr, 0);
  int width = std::min(gridWidth, screen.w), height = std::min(gridHeight, screen.h);
  bool corner = videoSettings().maximised;
  w.window = SDL_CreateWindow(ansiToUtf8(consoleTitle()).c_str(), corner ? work.x : SDL_WINDOWPOS_UNDEFINED,
                              corner ? work.y : SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_RESIZABLE);
  if (!w.window) return false;
  SDL_SetWindowMinimumSize(w.window, 16 * w.cell.width, 4 * w.cell.height);
  SDL_SetWindowMaximumSize(w.window, width, height);
  return true;
}

bool openWindow() {
  SDL_Rect work{0, 0, 1024, 768}, screen{0, 0, 1024, 768};
  SDL_GetDisplayBounds(0, &screen);
  if (SDL_GetDisplayUsableBounds(0, &work) != 0) work = screen;
  const VideoSettings& settings = videoSettings();
  if (!windowFontOpen(settings.fontFace, videoFontHeight(work.h), videoFontWidth(work.w), settings.fontWeight))
    return false;
  w.cell = windowCellMetrics();
  if (!createWindow(work, screen)) return false;
  w.focused = w.reading = false;
  w.frames = 0;
  markAll();
  SDL_ShowWindow(w.window);
  SDL_RaiseWindow(w.window);  // a new window comes to the front with the focus, as on Windows
  SDL_StartTextInput();
  watchDisplay();
  show();
  return true;
}

void closeWindow() {
  if (w.window) SDL_DestroyWindow(w.window);
  if (w.canvas) SDL_FreeSurface(w.canvas);
  w.window = nullptr;
  w.canvas = nullptr;
  windowFontClose();
  stopVideo();
}

// Without a window (no font, no display after all) the terminal takes over.
void windowOpen() {
  if (w.window) return;
  if (startVideo() && openWindow()) return;
  fprintf(stderr, "The console window could not be opened (%s); using the terminal\n", SDL_GetError());
  closeWindow();
  speechLog("console", "terminal");
  consoleSetBackend(&terminalConsoleBackend);
  openConsole();
}

// ---- the backend's operations ----

void windowDrawSpan(int row, int from, int to) {
  if (w.window) markCells(row, from, to);
}

void windowNotice(ConsoleNotice what) {
  if (!w.window) return;
  if (what == ConsoleNotice::Cleared) markAll();
  else if (what == ConsoleNotice::Scrolled && videoSettings().slowDisplay) scrollMarks();
  else if (what == ConsoleNotice::Scrolled) markAll();
  else if (what == ConsoleNotice::CursorMoved && w.reading) w.showPending = true;
}

void windowSetTitle(const std::string& title) {
  if (windowUp()) SDL_SetWindowTitle(w.window, ansiToUtf8(title).c_str());
}

void windowPump() {
  SDL_Event event;
  while (w.videoStarted && !displayLost && SDL_PollEvent(&event)) windowDispatch(event);
  showIfDue();
  carryOnIfLost();
}

void windowWait(unsigned milliseconds) {
  if (w.showPending) show();
  SDL_Event event;
  if (w.videoStarted && !displayLost && SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds)))
    windowDispatch(event);
  carryOnIfLost();
}

void windowNeedKey() { windowWait(kKeyWaitSliceMs); }

bool windowInputEnded() { return false; }  // only closing the window ends it, through terminateConsole

// A display lost at the very end: the screen is written as the headless
// console writes it.
void windowShutdown() {
  if (displayLost && w.window) {
    carryOnIfLost();
    headlessConsoleBackend.shutdown();
    return;
  }
  if (w.showPending) show();
  closeWindow();
}

void windowCaret(bool visible) {
  w.reading = visible;
  if (w.window && w.focused) show();
}

void windowShow(WindowShow how) {
  if (!windowUp()) return;
  if (how == WindowShow::Hide) SDL_HideWindow(w.window);
  if (how == WindowShow::Restore) {
    SDL_ShowWindow(w.window);
    SDL_RestoreWindow(w.window);
  }
  if (how == WindowShow::BringToTop) SDL_RaiseWindow(w.window);
  show();
}

bool windowIsForeground() { return windowUp() && w.focused; }

bool windowClipboardGet(std::string& ansiText) {
  char* text = w.videoStarted && !displayLost ? SDL_GetClipboardText() : nullptr;
  if (!text) return false;
  ansiText = utf8ToAnsi(text);
  SDL_free(text);
  return true;
}

void windowClipboardSet(const std::string& ansiText) {
  if (w.videoStarted && !displayLost) SDL_SetClipboardText(ansiToUtf8(ansiText).c_str());
}

void windowRepaintAll() {
  if (!windowUp()) return;
  markAll();
  show();
}

// Drawn over what the grid shows now; it stays until those cells are drawn again.
void windowDrawEnlarged(int row, int factor, const EnlargedRun* runs, int count) {
  if (!windowUp() || factor < 1) return;
  renderCanvas();
  for (int i = 0; i < count; ++i)
    windowDrawCells(w.canvas, runs[i].x * w.cell.width * factor, row * w.cell.height,
                    reinterpret_cast<const uint8_t*>(runs[i].text.data()), static_cast<int>(runs[i].text.size()),
                    paletteColour(runs[i].foreground), paletteColour(runs[i].background), factor);
  show();
}

}  // namespace

namespace {

const ConsoleBackend sdlWindowConsole = {
    "window", windowOpen, nullptr, windowDrawSpan, windowNotice, windowSetTitle,
    windowPump, windowWait, windowNeedKey, windowInputEnded, windowShutdown,
    windowCaret, windowShow, windowIsForeground, windowClipboardGet, windowClipboardSet,
    windowRepaintAll, windowDrawEnlarged};

// The program has looked for a display before it loaded this module.
bool sdlWindowConsoleAvailable(bool forced) {
  if (!startVideo()) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  bool real = driver && (!strcmp(driver, "x11") || !strcmp(driver, "wayland") || driverAsked(driver));
  if (forced || real) return true;
  stopVideo();
  return false;
}

}  // namespace

void sdlWindowPostWakeUp() {
  if (!eventsRunning) return;
  SDL_Event event{};
  event.type = wakeType;
  SDL_PushEvent(&event);
}

// Closed while a wait holds the ending signals (the recorder waiting for
// its start or end time), the window is the user hanging up: the wait ends
// the run as SIGHUP would, once it has stopped the recording with its file
// and said so, which it needs the console for.  Anywhere else closing
// ends the program at once.
void windowClosedByUser() {
  if (!holdEndingSignal(SIGHUP)) terminateConsole();
  closeWindow();
  carryOnHeadless("was closed");
}

void windowFocusChanged(bool focused) {
  w.focused = focused;
  w.showPending = true;
}

void windowExposed() { w.showPending = true; }

void windowMagnifierAt(int x, int y) {
  w.magnifying = true;
  windowMagnifierMoved(x, y);
}

void windowMagnifierMoved(int x, int y) {
  if (!w.magnifying) return;
  w.magnifierX = x, w.magnifierY = y;
  w.showPending = true;
}

void windowMagnifierOff() {
  if (!w.magnifying) return;
  w.magnifying = false;
  windowRepaintAll();
}

bool sdlWindowSnapshot(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (!windowUp()) return false;
  show();
  SDL_Surface* copy = SDL_ConvertSurfaceFormat(SDL_GetWindowSurface(w.window), SDL_PIXELFORMAT_RGB888, 0);
  if (!copy) return false;
  width = copy->w, height = copy->h;
  pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[y * width + x] = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(copy->pixels) + y * copy->pitch)[x] & 0xFFFFFF;
  SDL_FreeSurface(copy);
  return true;
}

void sdlWindowCellSize(int& width, int& height) {
  width = w.cell.width;
  height = w.cell.height;
}

bool sdlWindowIsOpen() { return w.window != nullptr; }

int sdlWindowFramesShown() { return w.frames; }

uint64_t sdlWindowNativeId() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!windowUp() || !SDL_GetWindowWMInfo(w.window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<uint64_t>(info.info.x11.window);
}

OUVINO_BACKEND_ENTRY {
  static const WindowModule module = {&sdlWindowConsole, sdlWindowConsoleAvailable, sdlWindowPostWakeUp,
                                      sdlWindowSnapshot, sdlWindowCellSize, sdlWindowFontFile,
                                      sdlWindowFramesShown, sdlWindowIsOpen, sdlWindowNativeId};
  return &module;
}
