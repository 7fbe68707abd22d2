// MSAA without an accessibility bus, and over a scripted backend whose
// objects, events and readings the tests choose: the ring of 100 events
// (overwriting, looking empty when the writer catches up), the snapshot's
// rules, the argument failures, and that every object handed out is let go
// exactly once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "interpreter/store.h"
#include "interpreter/values.h"
#include "base/codepage.h"
#include "base/program.h"
#include "services/accessibility.h"
#include "interpreter/command_handlers.h"

namespace {

// ---- a scripted backend: objects are numbers into a table of readings -----

struct Scripted {
  std::vector<AccessibleFacts> objects;  // object n is objects[n - 1]
  // Counts objects handed out minus objects released. TearDown requires every count to end at
  // zero.
  std::vector<int> holds;                // references out per object
  // When set, scriptedAlive reports the object as gone, like an object whose program has exited.
  std::vector<bool> gone;
  // Set by MONITORA through scriptedWatch and cleared by FIM. event() calls it directly, so it
  // needs MONITORA first.
  AccessibleEventSink sink = nullptr;
  int atPoint = 0;  // the object objectAt gives, 0 none
  // Counts releases that took a hold count below zero, that is, objects let go more often than
  // they were handed out.
  int badReleases = 0;
} scripted;

// Every object passed to the module goes through here, so each one adds a hold that a release must
// undo. n runs from 1 to objects.size().
AccessibleObject* handOut(int n) {
  scripted.holds[n - 1]++;
  return reinterpret_cast<AccessibleObject*>(static_cast<intptr_t>(n));
}
// The inverse of handOut's cast: the pointer value 3 is object 3.
int number(AccessibleObject* object) { return static_cast<int>(reinterpret_cast<intptr_t>(object)); }

// The comma expression stores the sink and then yields true, so watching always succeeds.
bool scriptedWatch(AccessibleEventSink sink) { return scripted.sink = sink, true; }
void scriptedStop() { scripted.sink = nullptr; }
void scriptedPump() {}
// An atPoint of 0 returns null without taking any hold.
AccessibleObject* scriptedAt(int, int) { return scripted.atPoint ? handOut(scripted.atPoint) : nullptr; }
bool scriptedAlive(AccessibleObject* o) { return !scripted.gone[number(o) - 1]; }
void scriptedRead(AccessibleObject* o, AccessibleFacts& facts) { facts = scripted.objects[number(o) - 1]; }
void scriptedRelease(AccessibleObject* o) {
  if (--scripted.holds[number(o) - 1] < 0) scripted.badReleases++;
}

// Aggregate initialisation fills the backend's members in their declared order.
const AccessibilityBackend scriptedBackend = {"scripted",  scriptedWatch, scriptedStop,  scriptedPump,
                                              scriptedAt, scriptedAlive, scriptedRead, scriptedRelease};

// Every member except the name is value-initialised.
const ConsoleBackend quietConsole = [] {
  ConsoleBackend b{};
  b.name = "quiet";
  return b;
}();

// Converts UTF-8 literals to the ANSI code page, in which the interpreter stores its texts.
std::string w(const char* utf8) { return utf8ToAnsi(utf8); }
// 'a' is variable 0, 'n' is variable 13.
std::string& letter(char name) { return variable(name - 'a'); }

// The fixed extents 80×30 appear in AREA as, for example, "10 20 80 30".
AccessibleFacts button(const char* name, int left = 10, int top = 20) {
  AccessibleFacts f;
  f.located = true, f.left = left, f.top = top, f.width = 80, f.height = 30;
  f.name = name, f.role = 43;
  return f;
}

class Msaa : public testing::Test {
 protected:
  void SetUp() override {
    consoleSetBackend(&quietConsole);
    resetInterpreter();
    // The table is cleared before the backend is installed, so hold counts start at zero.
    scripted = Scripted{};
    accessibilitySetBackend(&scriptedBackend);
  }
  void TearDown() override {
    accessibilitySetBackend(nullptr);  // lets go of what the module still holds
    // Each object handed out must have been released exactly once.
    for (int held : scripted.holds) EXPECT_EQ(held, 0);
    EXPECT_EQ(scripted.badReleases, 0);
  }
  // Returns the new object's number, counted from 1: the first add returns 1.
  static int add(const AccessibleFacts& facts) {
    scripted.objects.push_back(facts);
    scripted.holds.push_back(0);
    scripted.gone.push_back(false);
    return static_cast<int>(scripted.objects.size());
  }
  // Takes a hold as a real bus would when delivering an event. The module must release it.
  static void event(int code, int object) { scripted.sink(code, handOut(object)); }
  // CHECA writes "1" to e when it took an event and "0" when none was waiting.
  static std::string check() {
    EXPECT_TRUE(cmdMsaa("CHECA e"));
    return letter('e');
  }
  static std::string name() {
    EXPECT_TRUE(cmdMsaa("NOME n"));
    return letter('n');
  }
  // Reads the variables in the order left, top, width, height.
  static std::string area() {
    EXPECT_TRUE(cmdMsaa("AREA a b c d"));
    return letter('a') + " " + letter('b') + " " + letter('c') + " " + letter('d');
  }
};

TEST_F(Msaa, WithoutABusTheCommandsSucceedAndCheckLeavesTheSnapshot) {
  scripted.atPoint = add(button("Gravar"));
  ASSERT_TRUE(cmdMsaa("CAPTURA 15 25"));
  // After the backend is swapped, the snapshot taken by CAPTURA still answers NOME and AREA.
  accessibilitySetBackend(&noAccessibility);
  EXPECT_TRUE(cmdMsaa("MONITORA"));
  EXPECT_EQ(check(), "0");
  EXPECT_EQ(name(), "Gravar");
  EXPECT_EQ(area(), "10 20 80 30");
  EXPECT_TRUE(cmdMsaa("FIM"));
  // A point with nothing there empties the texts; the location stays.
  EXPECT_TRUE(cmdMsaa("CAPTURA 15 25"));
  EXPECT_EQ(name(), "");
  EXPECT_TRUE(cmdMsaa("CODIGO c"));
  EXPECT_EQ(letter('c'), "0");
  EXPECT_EQ(area(), "10 20 80 30");
}

TEST_F(Msaa, NoDesktopMeansNoBus) {
  std::string before = programEnv("OUVINO_DESKTOP");
  setenv("OUVINO_DESKTOP", "none", 1);
  // A null backend makes the module choose by environment. OUVINO_DESKTOP=none gives the no-bus
  // backend.
  accessibilitySetBackend(nullptr);
  EXPECT_STREQ(accessibility().name, "none");
  if (before.empty()) unsetenv("OUVINO_DESKTOP");
  else setenv("OUVINO_DESKTOP", before.c_str(), 1);
}

TEST_F(Msaa, EventsAreTakenInOrderWithTheirObjects) {
  int ok = add(button("OK")), cancel = add(button("Cancelar", 100, 20));
  ASSERT_TRUE(cmdMsaa("MONITORA"));
  event(kAccessibleFocusEvent, ok);
  event(7, cancel);  // not watched: let go at once
  event(kAccessibleForegroundEvent, cancel);
  // Events come out in arrival order, and the unwatched code 7 is skipped.
  EXPECT_EQ(check(), "1");
  EXPECT_EQ(name(), "OK");
  EXPECT_EQ(check(), "1");
  EXPECT_EQ(name(), "Cancelar");
  EXPECT_EQ(area(), "100 20 80 30");
  // Once the queue is empty, CHECA gives "0" and the last snapshot remains.
  EXPECT_EQ(check(), "0");
  EXPECT_EQ(name(), "Cancelar");
  EXPECT_TRUE(cmdMsaa("FIM"));
  EXPECT_EQ(scripted.sink, nullptr);
}

TEST_F(Msaa, TheRingKeepsTheLastHundredAndLooksEmptyWhenCaughtUp) {
  struct Case {
    int written;
    int firstTaken, taken;  // the first object's number and how many CHECA gives
  } cases[] = {{99, 1, 99}, {100, 0, 0}, {105, 101, 5}, {250, 201, 50}};
  for (const Case& c : cases) {
    // SetUp and TearDown are called by hand, so each case gets a fresh table and releases are
    // checked per case.
    SetUp();
    ASSERT_TRUE(cmdMsaa("MONITORA"));
    // Each object is named after its number, so NOME shows which event was read.
    for (int i = 1; i <= c.written; i++) event(kAccessibleFocusEvent, add(button(std::to_string(i).c_str())));
    for (int i = 0; i < c.taken; i++) {
      ASSERT_EQ(check(), "1") << c.written << " written, event " << i;
      EXPECT_EQ(name(), std::to_string(c.firstTaken + i)) << c.written << " written";
    }
    EXPECT_EQ(check(), "0") << c.written << " written";
    TearDown();
  }
}

TEST_F(Msaa, AnObjectWhoseProgramHasGoneGivesNoReading) {
  int first = add(button("Primeiro")), lost = add(button("Perdido"));
  ASSERT_TRUE(cmdMsaa("MONITORA"));
  event(kAccessibleFocusEvent, first);
  event(kAccessibleFocusEvent, lost);
  // The object is marked gone after it was queued, so the loss is only found at CHECA.
  scripted.gone[lost - 1] = true;
  EXPECT_EQ(check(), "1");
  // The dead object gives no reading, so CHECA skips it, releases it and finds nothing more.
  EXPECT_EQ(check(), "0");
  EXPECT_EQ(name(), "Primeiro");
  EXPECT_EQ(scripted.holds[lost - 1], 0);
}

TEST_F(Msaa, TheSnapshotFollowsTheReadingsRules) {
  AccessibleFacts checkedOff = button("Silenciar"), checkedOn = checkedOff, unknown = checkedOff, slider, hidden;
  checkedOff.role = checkedOn.role = 44;
  // Unavailable wins over checked: the expected state is "indisponível".
  checkedOff.checked = checkedOff.unavailable = true;
  checkedOn.checked = true;
  // Role 0 shows no type, and its checked flag and value are not reported either.
  unknown.role = 0, unknown.checked = true, unknown.hasValue = true, unknown.value = "x";
  slider.role = 51, slider.hasValue = true, slider.value = "42.5", slider.name = w("Volume ação");
  slider.located = true, slider.left = 5, slider.top = 6, slider.width = 200, slider.height = 20;
  // Location flag left at its default, so this case falls back to the previous area.
  hidden.role = 42, hidden.name = "Busca";  // no extents: the last location stays
  struct Case {
    AccessibleFacts facts;
    const char *name, *code, *type, *state, *value, *area;
  } cases[] = {
      {checkedOff, "Silenciar", "44", "caixa de seleção", "indisponível", "", "10 20 80 30"},
      {checkedOn, "Silenciar", "44", "caixa de seleção", "marcado", "", "10 20 80 30"},
      {unknown, "Silenciar", "0", "", "", "", "10 20 80 30"},
      {slider, "Volume ação", "51", "controle deslizante", "", "42.5", "5 6 200 20"},
      {hidden, "Busca", "42", "texto editável", "", "", "5 6 200 20"},
  };
  // The cases share one run, so an object without extents keeps the area of the case before it.
  for (const Case& c : cases) {
    scripted.atPoint = add(c.facts);
    ASSERT_TRUE(cmdMsaa("CAPTURA 1 2"));
    EXPECT_EQ(name(), w(c.name));
    // The command word is accepted with its accent once converted to ANSI.
    EXPECT_TRUE(cmdMsaa(w("código c").c_str()));
    EXPECT_EQ(letter('c'), c.code);
    EXPECT_TRUE(cmdMsaa("TIPO t"));
    EXPECT_EQ(letter('t'), w(c.type)) << c.code;
    EXPECT_TRUE(cmdMsaa("ESTADO s"));
    EXPECT_EQ(letter('s'), w(c.state)) << c.code;
    EXPECT_TRUE(cmdMsaa("VALOR v"));
    EXPECT_EQ(letter('v'), c.value) << c.code;
    EXPECT_EQ(area(), c.area) << c.code;
  }
}

TEST_F(Msaa, UnreadableFormsFailAndTakeNoEvent) {
  ASSERT_TRUE(cmdMsaa("MONITORA"));
  event(kAccessibleFocusEvent, add(button("OK")));
  for (const char* line : {"", "OUTRA x", "CHECA", "CHECA 5", "CAPTURA 1", "CAPTURA a 2", "CAPTURA $10 5",
                           "CAPTURA 1.5 2", "AREA a b c", "NOME", "TIPO \"x\""})
    EXPECT_FALSE(cmdMsaa(line)) << line;
  // The quoted " 7" and the -3 are accepted as decimal numbers.
  EXPECT_TRUE(cmdMsaa("captura \" 7\" -3"));  // blanks and a sign are a decimal number
  // None of the rejected lines consumed the waiting event.
  EXPECT_EQ(check(), "1");
  EXPECT_EQ(name(), "OK");
}

}  // namespace
