// The braille display's view of the console.  Owns the places opened over
// the console line (on the program's thread), the mailbox the worker reads
// the text to show from, the queue of the display's keys going the other
// way, and the worker with its window position over the text.  The worker
// alone calls the display's operations.
#include "console/braille_view.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/key_buffer.h"
#include "platform/braille/braille.h"
#include "base/config.h"

namespace {

// How often the worker looks for a display that is not there yet (or
// again, after BRLTTY restarted).
constexpr int kRetryMs = 2000;
constexpr uint8_t kUp = 72, kDown = 80;

struct View {
  std::string text;
  int cursor = 0;
};

// Shared between the program's thread and the worker; made once and never
// freed, so the worker may outlive the program's static objects at exit.
struct Shared {
  const BrailleDisplay* display = nullptr;
  std::mutex lock;
  View view;
  uint64_t generation = 0;
  bool stop = false;
  std::deque<BrailleKey> keys;  // routing keys carry the text position
  int wake[2] = {-1, -1};       // the worker's wake-up pipe
  std::thread worker;
};
Shared* shared = nullptr;

// ---- the program's thread ----------------------------------------------------

struct Place {
  BrailleContext context;
  void (*route)(int position);
  View view;
};
std::vector<Place> places;
View lineView;

std::string withoutTrailingBlanks(const std::string& text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? "" : text.substr(0, end + 1);
}

void wakeWorker() {
  char byte = 1;
  ssize_t written = write(shared->wake[1], &byte, 1);  // a full pipe is woken already
  (void)written;
}

void post(const View& view) {
  if (!shared) return;
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->view = view;
    ++shared->generation;
  }
  wakeWorker();
}

void routeTo(int position) {
  if (!places.empty() && places.back().route) places.back().route(position);
}

// The line keys move through the review's rows and a menu's items.
void lineKey(uint8_t extended) {
  if (!places.empty() && places.back().context != BrailleContext::Field) pushSpecialKey(extended);
}

void act(const BrailleKey& key) {
  switch (key.kind) {
    case BrailleKey::Typed: pushKey(static_cast<uint8_t>(key.value)); break;
    case BrailleKey::TypedSpecial: pushSpecialKey(static_cast<uint8_t>(key.value)); break;
    case BrailleKey::Route: routeTo(key.value); break;
    case BrailleKey::LineUp: lineKey(kUp); break;
    case BrailleKey::LineDown: lineKey(kDown); break;
    default: break;  // panning stays with the worker
  }
}

// ---- the worker ----------------------------------------------------------------

struct Worker {
  const BrailleDisplay& display;
  bool connected = false;
  View view;
  uint64_t shownGeneration = 0;
  int offset = 0;
};

int viewLength(const View& view) { return static_cast<int>(view.text.size()); }

void showWindow(Worker& w) {
  int cells = w.display.cells();
  if (cells <= 0) return;
  std::string window = w.offset < viewLength(w.view) ? w.view.text.substr(w.offset, cells) : "";
  window.resize(cells, ' ');
  int cursor = w.view.cursor - w.offset;
  if (!w.display.show(window, cursor >= 1 && cursor <= cells ? cursor : 0)) {
    w.display.disconnect();
    w.connected = false;
  }
}

// A new text starts at its beginning; the same place keeps its window
// unless the cursor leaves it.
void takeNewView(Worker& w) {
  View latest;
  uint64_t generation;
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    latest = shared->view;
    generation = shared->generation;
  }
  if (generation == w.shownGeneration) return;
  if (latest.cursor == 0 && latest.text != w.view.text) w.offset = 0;
  w.view = latest;
  w.shownGeneration = generation;
  w.offset = brailleFollowCursor(w.offset, viewLength(w.view), w.view.cursor, w.display.cells());
  showWindow(w);
}

void sendToProgram(const BrailleKey& key) {
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->keys.push_back(key);
  }
  keyBufferWakeUp();
}

void handleKey(Worker& w, BrailleKey key) {
  int cells = w.display.cells();
  if (key.kind == BrailleKey::PanLeft || key.kind == BrailleKey::PanRight) {
    w.offset = braillePan(w.offset, viewLength(w.view), w.view.cursor, cells, key.kind == BrailleKey::PanLeft ? -1 : 1);
    return showWindow(w);
  }
  if (key.kind == BrailleKey::Route) key.value += w.offset;
  sendToProgram(key);
}

void readKeys(Worker& w) {
  BrailleKey key;
  int got;
  while (w.connected && (got = w.display.readKey(key)) != 0) {
    if (got < 0) {
      w.display.disconnect();
      w.connected = false;
    } else {
      handleKey(w, key);
    }
  }
}

void drainWakeUps() {
  char bytes[64];
  while (read(shared->wake[0], bytes, sizeof bytes) > 0) {
  }
}

bool stopping() {
  std::lock_guard<std::mutex> hold(shared->lock);
  return shared->stop;
}

// A newly taken display shows the current text from its start.
void connect(Worker& w) {
  w.connected = w.display.connect();
  if (!w.connected) return;
  w.offset = 0;
  w.shownGeneration = 0;
  w.view = View();
  takeNewView(w);
  if (w.shownGeneration == 0) showWindow(w);
}

void runWorker() {
  Worker w{*shared->display, false, View(), 0, 0};
  for (;;) {
    if (!w.connected) connect(w);
    pollfd p[2] = {{shared->wake[0], POLLIN, 0}, {w.connected ? w.display.keyDescriptor() : -1, POLLIN, 0}};
    int ready = poll(p, 2, w.connected ? -1 : kRetryMs);
    if (stopping()) break;
    if (ready <= 0) continue;
    if (p[0].revents) drainWakeUps();
    if (w.connected && p[1].revents) readKeys(w);
    if (w.connected) takeNewView(w);
  }
  if (w.connected) w.display.disconnect();
}

bool settingOn() {
  std::string value = readIniString("LINHABRAILLE", "ATIVO", "S", configFolder() + "\\Ouvino.ini");
  return value.empty() || (value[0] != 'N' && value[0] != 'n');
}

}  // namespace

void brailleViewStart(const BrailleDisplay& display) {
  if (shared) return;
  shared = new Shared;
  shared->display = &display;
  if (pipe2(shared->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    delete shared;
    shared = nullptr;
    return;
  }
  shared->view = places.empty() ? lineView : places.back().view;
  shared->worker = std::thread(runWorker);
}

void brailleViewStartConfigured() {
  if (shared || !settingOn()) return;
  if (const BrailleDisplay* brlapi = brlapiBrailleDisplay()) brailleViewStart(*brlapi);
}

void brailleViewStop() {
  if (!shared) return;
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    shared->stop = true;
  }
  wakeWorker();
  shared->worker.join();
  close(shared->wake[0]);
  close(shared->wake[1]);
  delete shared;
  shared = nullptr;
  places.clear();
  lineView = View();
}

bool brailleViewRunning() { return shared != nullptr; }

void brailleLineWritten(const std::string& row) {
  if (!shared) return;
  lineView = {withoutTrailingBlanks(row), 0};
  if (places.empty()) post(lineView);
}

void brailleEnter(BrailleContext context, void (*route)(int position)) {
  if (shared) places.push_back({context, route, View()});
}

void brailleShow(const std::string& text, int cursor) {
  if (!shared || places.empty()) return;
  places.back().view = {withoutTrailingBlanks(text), cursor};
  post(places.back().view);
}

// Back to what the place around it (or the console line) showed.
void brailleLeave() {
  if (!shared || places.empty()) return;
  places.pop_back();
  post(places.empty() ? lineView : places.back().view);
}

void brailleViewPump() {
  if (!shared) return;
  std::deque<BrailleKey> keys;
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    keys.swap(shared->keys);
  }
  for (const BrailleKey& key : keys) act(key);
}

int brailleFollowCursor(int offset, int length, int cursor, int cells) {
  if (cells <= 0 || cursor <= 0) return std::max(offset, 0);
  if (cursor <= offset) return cursor - 1;
  if (cursor > offset + cells) return cursor - cells;
  return offset;
}

// The window pans over the text and the place after it where the cursor
// may stand; never past that.
int braillePan(int offset, int length, int cursor, int cells, int direction) {
  if (cells <= 0) return offset;
  if (direction < 0) return std::max(offset - cells, 0);
  int end = std::max(length, cursor);
  return offset + cells < end ? offset + cells : offset;
}
