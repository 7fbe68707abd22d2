// The accessibility facility over AT-SPI 2: the accessibility bus reached
// through the session bus (or AT_SPI_BUS_ADDRESS), its focus and window
// activation events, the object at a screen point and the readings of an
// object.  Events are dispatched by GLib's default main context, which only
// this backend's pump iterates, on the program's own thread; there is no
// thread of our own.  Every call to another program has a short time-out,
// so a hanging program costs a pause, never the script.  Owns the bus
// connection and the listener; the objects it hands out are references the
// holder gives back through release.  Built as the module
// libouvino_accessibility.so, so that AT-SPI, D-Bus and GLib load only when
// the facility is first chosen.
#include <atspi/atspi.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/accessibility/accessibility_backend.h"
#include "base/codepage.h"
#include "platform/library/library.h"

namespace {

constexpr int kCallTimeoutMs = 500;      // a program that does not answer by then is skipped
constexpr int kStartupTimeoutMs = 2000;  // a program still starting gets longer
constexpr int kPumpBurst = 500;          // dispatches per pump at most, so a flood cannot hold a wait
constexpr int kMaxDepth = 64;            // the descent to the deepest object at a point
constexpr int kMaxTextCharacters = 1 << 20;
constexpr const char* kFocusEvent = "object:state-changed:focused";
constexpr const char* kActivateEvent = "window:activate";

bool busTried = false, busReached = false;
AtspiEventListener* listener = nullptr;
AccessibleEventSink sink = nullptr;

AtspiAccessible* own(AccessibleObject* object) { return reinterpret_cast<AtspiAccessible*>(object); }
AccessibleObject* handOut(AtspiAccessible* object) { return reinterpret_cast<AccessibleObject*>(object); }

// An error is only a failed reading here: the answer is left as it was.
bool failed(GError*& error) {
  if (!error) return false;
  g_clear_error(&error);
  return true;
}

std::string ansiFrom(gchar* utf8) {
  std::string text = utf8 ? utf8ToAnsi(utf8) : "";
  g_free(utf8);
  return text;
}

// The standard role codes of the AT-SPI roles that have one.
struct RoleCode {
  AtspiRole role;
  int code;
};

constexpr RoleCode kRoleCodes[] = {
    {ATSPI_ROLE_ALERT, 8},          {ATSPI_ROLE_NOTIFICATION, 8},  {ATSPI_ROLE_ANIMATION, 54},
    {ATSPI_ROLE_APPLICATION, 14},   {ATSPI_ROLE_CANVAS, 40},        {ATSPI_ROLE_CHART, 17},
    {ATSPI_ROLE_CHECK_BOX, 44},     {ATSPI_ROLE_CHECK_MENU_ITEM, 12}, {ATSPI_ROLE_COLUMN_HEADER, 25},
    {ATSPI_ROLE_COMBO_BOX, 46},     {ATSPI_ROLE_DIAL, 49},          {ATSPI_ROLE_DIALOG, 18},
    {ATSPI_ROLE_FILE_CHOOSER, 18},  {ATSPI_ROLE_COLOR_CHOOSER, 18}, {ATSPI_ROLE_FONT_CHOOSER, 18},
    {ATSPI_ROLE_DOCUMENT_FRAME, 15}, {ATSPI_ROLE_DOCUMENT_TEXT, 15}, {ATSPI_ROLE_DOCUMENT_WEB, 15},
    {ATSPI_ROLE_DOCUMENT_EMAIL, 15}, {ATSPI_ROLE_DOCUMENT_SPREADSHEET, 15},
    {ATSPI_ROLE_DOCUMENT_PRESENTATION, 15}, {ATSPI_ROLE_DRAWING_AREA, 40}, {ATSPI_ROLE_ENTRY, 42},
    {ATSPI_ROLE_TEXT, 42},          {ATSPI_ROLE_PASSWORD_TEXT, 42}, {ATSPI_ROLE_TERMINAL, 42},
    {ATSPI_ROLE_EDITBAR, 42},       {ATSPI_ROLE_FRAME, 9},          {ATSPI_ROLE_WINDOW, 9},
    {ATSPI_ROLE_GROUPING, 20},      {ATSPI_ROLE_FORM, 20},          {ATSPI_ROLE_PANEL, 16},
    {ATSPI_ROLE_FILLER, 16},        {ATSPI_ROLE_SCROLL_PANE, 16},   {ATSPI_ROLE_SPLIT_PANE, 16},
    {ATSPI_ROLE_VIEWPORT, 16},      {ATSPI_ROLE_ROOT_PANE, 16},     {ATSPI_ROLE_LAYERED_PANE, 16},
    {ATSPI_ROLE_INTERNAL_FRAME, 16}, {ATSPI_ROLE_ICON, 40},         {ATSPI_ROLE_IMAGE, 40},
    {ATSPI_ROLE_LABEL, 41},         {ATSPI_ROLE_STATIC, 41},        {ATSPI_ROLE_CAPTION, 41},
    {ATSPI_ROLE_HEADING, 41},       {ATSPI_ROLE_PARAGRAPH, 41},     {ATSPI_ROLE_LINK, 30},
    {ATSPI_ROLE_LIST, 33},          {ATSPI_ROLE_LIST_BOX, 33},      {ATSPI_ROLE_LIST_ITEM, 34},
    {ATSPI_ROLE_MENU, 12},          {ATSPI_ROLE_MENU_ITEM, 12},     {ATSPI_ROLE_RADIO_MENU_ITEM, 12},
    {ATSPI_ROLE_TEAROFF_MENU_ITEM, 12}, {ATSPI_ROLE_MENU_BAR, 2},   {ATSPI_ROLE_PAGE_TAB, 37},
    {ATSPI_ROLE_PAGE_TAB_LIST, 60}, {ATSPI_ROLE_PROGRESS_BAR, 48},  {ATSPI_ROLE_PUSH_BUTTON, 43},
    {ATSPI_ROLE_TOGGLE_BUTTON, 43}, {ATSPI_ROLE_RADIO_BUTTON, 45},  {ATSPI_ROLE_ROW_HEADER, 26},
    {ATSPI_ROLE_SCROLL_BAR, 3},     {ATSPI_ROLE_SEPARATOR, 21},     {ATSPI_ROLE_SLIDER, 51},
    {ATSPI_ROLE_SPIN_BUTTON, 52},   {ATSPI_ROLE_STATUS_BAR, 23},    {ATSPI_ROLE_TABLE, 24},
    {ATSPI_ROLE_TREE_TABLE, 35},    {ATSPI_ROLE_TABLE_CELL, 29},    {ATSPI_ROLE_TABLE_ROW, 28},
    {ATSPI_ROLE_TABLE_COLUMN_HEADER, 25}, {ATSPI_ROLE_TABLE_ROW_HEADER, 26}, {ATSPI_ROLE_TOOL_BAR, 22},
    {ATSPI_ROLE_TOOL_TIP, 13},      {ATSPI_ROLE_TREE, 35},          {ATSPI_ROLE_TREE_ITEM, 36},
    {ATSPI_ROLE_TITLE_BAR, 1},
    {ATSPI_ROLE_MATH, 55},
};

int roleCode(AtspiRole role) {
  for (const RoleCode& r : kRoleCodes)
    if (r.role == role) return r.code;
  return 0;
}

void onEvent(AtspiEvent* event, void*) {
  int code = 0;
  if (std::strcmp(event->type, kActivateEvent) == 0) code = kAccessibleForegroundEvent;
  if (std::strcmp(event->type, kFocusEvent) == 0 && event->detail1 == 1) code = kAccessibleFocusEvent;
  if (code && sink && event->source) sink(code, handOut(static_cast<AtspiAccessible*>(g_object_ref(event->source))));
  g_boxed_free(atspi_event_get_type(), event);
}

bool startWatch(AccessibleEventSink to) {
  sink = to;
  if (listener) return true;
  listener = atspi_event_listener_new(onEvent, nullptr, nullptr);
  bool focus = atspi_event_listener_register(listener, kFocusEvent, nullptr);
  bool activate = atspi_event_listener_register(listener, kActivateEvent, nullptr);
  return focus && activate;
}

void stopWatch() {
  sink = nullptr;
  if (!listener) return;
  atspi_event_listener_deregister(listener, kFocusEvent, nullptr);
  atspi_event_listener_deregister(listener, kActivateEvent, nullptr);
  g_object_unref(listener);
  listener = nullptr;
}

void pump() {
  for (int n = 0; n < kPumpBurst && g_main_context_pending(nullptr); n++) g_main_context_iteration(nullptr, FALSE);
}

bool hasState(AtspiAccessible* object, AtspiStateType state) {
  AtspiStateSet* set = atspi_accessible_get_state_set(object);
  bool found = set && atspi_state_set_contains(set, state);
  if (set) g_object_unref(set);
  return found;
}

bool extents(AtspiAccessible* object, AccessibleFacts& facts) {
  AtspiComponent* component = atspi_accessible_get_component_iface(object);
  if (!component) return false;
  GError* error = nullptr;
  AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
  g_object_unref(component);
  facts.located = rect && !failed(error);
  if (facts.located) facts.left = rect->x, facts.top = rect->y, facts.width = rect->width, facts.height = rect->height;
  g_free(rect);
  return facts.located;
}

bool contains(AtspiAccessible* object, int x, int y) {
  AccessibleFacts facts;
  return extents(object, facts) && x >= facts.left && y >= facts.top && x < facts.left + facts.width &&
         y < facts.top + facts.height;
}

AtspiAccessible* childAt(AtspiAccessible* parent, int i) {
  GError* error = nullptr;
  AtspiAccessible* child = atspi_accessible_get_child_at_index(parent, i, &error);
  if (failed(error) && child) g_object_unref(child), child = nullptr;
  return child;
}

int childCount(AtspiAccessible* parent) {
  GError* error = nullptr;
  int count = atspi_accessible_get_child_count(parent, &error);
  return failed(error) ? 0 : count;
}

// The windows of one program that show at the point; the active one is
// taken at once, else the first.
void windowsAt(AtspiAccessible* program, int x, int y, AtspiAccessible*& found, bool& active) {
  for (int w = 0, count = childCount(program); w < count && !active; w++) {
    AtspiAccessible* window = childAt(program, w);
    if (!window) continue;
    bool fits = hasState(window, ATSPI_STATE_SHOWING) && contains(window, x, y);
    bool isActive = fits && hasState(window, ATSPI_STATE_ACTIVE);
    if (fits && (!found || isActive)) {
      if (found) g_object_unref(found);
      found = window, active = isActive;
    } else {
      g_object_unref(window);
    }
  }
}

AtspiAccessible* windowAt(int x, int y) {
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* found = nullptr;
  bool active = false;
  for (int p = 0, count = desktop ? childCount(desktop) : 0; p < count && !active; p++) {
    AtspiAccessible* program = childAt(desktop, p);
    if (program) windowsAt(program, x, y, found, active), g_object_unref(program);
  }
  if (desktop) g_object_unref(desktop);
  return found;
}

// One step down: the child at the point, or null at the bottom.
AtspiAccessible* stepDown(AtspiAccessible* object, int x, int y) {
  AtspiComponent* component = atspi_accessible_get_component_iface(object);
  if (!component) return nullptr;
  GError* error = nullptr;
  AtspiAccessible* child = atspi_component_get_accessible_at_point(component, x, y, ATSPI_COORD_TYPE_SCREEN, &error);
  g_object_unref(component);
  if ((failed(error) || child == object) && child) g_object_unref(child), child = nullptr;
  return child;
}

AccessibleObject* objectAt(int x, int y) {
  AtspiAccessible* object = windowAt(x, y);
  for (int depth = 0; object && depth < kMaxDepth; depth++) {
    AtspiAccessible* child = stepDown(object, x, y);
    if (!child) break;
    g_object_unref(object);
    object = child;
  }
  return handOut(object);
}

bool alive(AccessibleObject* object) {
  GError* error = nullptr;
  atspi_accessible_get_role(own(object), &error);
  return !failed(error) && !hasState(own(object), ATSPI_STATE_DEFUNCT);
}

// Whole numbers without a point; others in their shortest exact form.
std::string numberText(double value) {
  char text[64];
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
    return std::to_string(static_cast<long long>(value));
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

bool numericValue(AtspiAccessible* object, std::string& value) {
  AtspiValue* numeric = atspi_accessible_get_value_iface(object);
  if (!numeric) return false;
  GError* error = nullptr;
  double number = atspi_value_get_current_value(numeric, &error);
  g_object_unref(numeric);
  if (failed(error)) return false;
  value = numberText(number);
  return true;
}

bool textValue(AtspiAccessible* object, std::string& value) {
  AtspiText* text = atspi_accessible_get_text_iface(object);
  if (!text) return false;
  GError* error = nullptr;
  int count = atspi_text_get_character_count(text, &error);
  gchar* characters = failed(error) ? nullptr : atspi_text_get_text(text, 0, std::min(count, kMaxTextCharacters), &error);
  g_object_unref(text);
  if (failed(error) || !characters) return g_free(characters), false;
  value = ansiFrom(characters);
  return true;
}

void read(AccessibleObject* handle, AccessibleFacts& facts) {
  AtspiAccessible* object = own(handle);
  GError* error = nullptr;
  extents(object, facts);
  std::string name = ansiFrom(atspi_accessible_get_name(object, &error));
  if (!failed(error)) facts.name = name;
  AtspiRole role = atspi_accessible_get_role(object, &error);
  if (!failed(error)) facts.role = roleCode(role);
  facts.checked = hasState(object, ATSPI_STATE_CHECKED);
  facts.unavailable = !hasState(object, ATSPI_STATE_ENABLED) && !hasState(object, ATSPI_STATE_SENSITIVE);
  facts.hasValue = numericValue(object, facts.value) || textValue(object, facts.value);
}

void release(AccessibleObject* object) {
  if (object) g_object_unref(own(object));
}

const AccessibilityBackend atspiBackend = {"at-spi", startWatch, stopWatch, pump, objectAt, alive, read, release};

// atspi_init answers 2 when no accessibility bus can be reached; every
// later call would then end the program, so none is made.
bool reachBus() {
  int result = atspi_init();
  if (result != 0 && result != 1) return false;
  atspi_set_timeout(kCallTimeoutMs, kStartupTimeoutMs);
  return true;
}

const AccessibilityBackend* connectAtspi() {
  if (!busTried) busReached = reachBus(), busTried = true;
  return busReached ? &atspiBackend : nullptr;
}

}  // namespace

OUVINO_BACKEND_ENTRY {
  static const AccessibilityModule module = {connectAtspi};
  return &module;
}
