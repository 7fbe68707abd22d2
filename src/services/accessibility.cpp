// The accessibility module: the event ring the watch writes, the current
// object, the snapshot and the role texts, over the backend in use.  Owns
// every object it holds (ring entries and the current one) and lets go of
// each through the backend that gave it.  Reaches the console only to pump
// and to register the backend's pump.
#include "services/accessibility.h"

#include <array>

#include "console/console.h"
#include "base/text.h"
#include "base/program.h"

namespace {

constexpr int kRingSize = 100;

struct RingEntry {
  int event = 0;
  AccessibleObject* object = nullptr;
};

// The writer never looks at the reader: after 100 events it overwrites the
// oldest, and once it catches the reader up the ring looks empty.
std::array<RingEntry, kRingSize> ring;
int writeIndex = 0, readIndex = 0;

AccessibleObject* current = nullptr;
AccessibleSnapshot snapshot;
const AccessibilityBackend* active = nullptr;

void letGo(AccessibleObject*& object) {
  if (object) accessibility().release(object);
  object = nullptr;
}

void makeCurrent(AccessibleObject* object) {
  letGo(current);
  current = object;
}

void recordEvent(int event, AccessibleObject* object) {
  if (event != kAccessibleForegroundEvent && event != kAccessibleFocusEvent) return letGo(object);
  RingEntry& entry = ring[writeIndex];
  letGo(entry.object);
  entry = {event, object};
  writeIndex = (writeIndex + 1) % kRingSize;
}

void clearRing() {
  for (RingEntry& entry : ring) letGo(entry.object);
  writeIndex = readIndex = 0;
}

bool noWatch(AccessibleEventSink) { return false; }
void nothing() {}
AccessibleObject* noObjectAt(int, int) { return nullptr; }
bool neverAlive(AccessibleObject*) { return false; }
void readNothing(AccessibleObject*, AccessibleFacts&) {}
void releaseNothing(AccessibleObject*) {}

const AccessibilityBackend* chooseAccessibility() {
  if (programEnv("OUVINO_DESKTOP") == "none") return &noAccessibility;
  const AccessibilityBackend* bus = atspiAccessibility();
  if (!bus) return &noAccessibility;
  consoleAddPump(bus->pump);
  return bus;
}

// Unavailable wins over checked when both hold.
std::string stateText(const AccessibleFacts& facts) {
  if (facts.unavailable) return ansi("indisponível");
  return facts.checked ? "marcado" : "";
}

void takeLocation(const AccessibleFacts& facts) {
  if (!facts.located) return;
  snapshot.left = facts.left, snapshot.top = facts.top;
  snapshot.width = facts.width, snapshot.height = facts.height;
}

// The names of the standard role codes, 1 to 64, in their order.
const char* const kRoleTexts[] = {
    "barra de título", "barra de menus", "barra de rolagem", "alça", "som", "cursor", "cursor de texto",
    "alerta", "janela", "cliente", "menu suspenso", "item de menu", "dica de ferramenta", "aplicativo",
    "documento", "painel", "gráfico", "caixa de diálogo", "borda", "agrupamento", "separador",
    "barra de ferramentas", "barra de status", "tabela", "cabeçalho de coluna", "cabeçalho de linha",
    "coluna", "linha", "célula", "link", "balão de ajuda", "caractere", "lista", "item de lista",
    "estrutura de tópicos", "item de tópico", "guia", "página de propriedades", "indicador", "imagem",
    "texto", "texto editável", "botão de ação", "caixa de seleção", "botão de opção",
    "caixa de combinação", "lista suspensa", "barra de progresso", "mostrador", "campo de tecla de atalho",
    "controle deslizante", "botão de rotação", "diagrama", "animação", "equação", "botão suspenso",
    "botão de menu", "botão de grade suspensa", "espaço em branco", "lista de guias", "relógio",
    "botão dividido", "endereço IP", "botão de tópico"};
constexpr int kRoleCount = sizeof kRoleTexts / sizeof kRoleTexts[0];
static_assert(kRoleCount == 64);

}  // namespace

const AccessibilityBackend noAccessibility = {"none",     noWatch,     nothing,         nothing,
                                              noObjectAt, neverAlive,  readNothing,     releaseNothing};

const AccessibilityBackend& accessibility() {
  if (!active) active = chooseAccessibility();
  return *active;
}

void accessibilitySetBackend(const AccessibilityBackend* backend) {
  if (active) {
    clearRing();
    letGo(current);
  }
  active = backend;
}

const AccessibleSnapshot& accessibleSnapshot() { return snapshot; }

std::string accessibleRoleText(int role) { return role >= 1 && role <= kRoleCount ? ansi(kRoleTexts[role - 1]) : ""; }

bool msaaStartMonitor() { return accessibility().startWatch(recordEvent); }

void msaaStopMonitor() {
  letGo(current);
  accessibility().stopWatch();
}

bool msaaNextEvent() {
  if (readIndex == writeIndex) return false;
  AccessibleObject* object = ring[readIndex].object;
  ring[readIndex].object = nullptr;
  readIndex = (readIndex + 1) % kRingSize;
  pumpAllMessages();
  makeCurrent(object);
  if (!current || !accessibility().alive(current)) return makeCurrent(nullptr), false;
  msaaReadCurrent();
  pumpAllMessages();
  return true;
}

bool msaaFromPoint(int x, int y) {
  makeCurrent(accessibility().objectAt(x, y));
  msaaReadCurrent();
  return current != nullptr;
}

void msaaReadCurrent() {
  snapshot.name.clear(), snapshot.roleText.clear(), snapshot.state.clear(), snapshot.value.clear();
  snapshot.role = 0;
  if (!current) return;
  AccessibleFacts facts;
  accessibility().read(current, facts);
  takeLocation(facts);
  snapshot.name = facts.name;
  snapshot.role = facts.role;
  if (facts.role == 0) return;
  snapshot.roleText = accessibleRoleText(facts.role);
  snapshot.state = stateText(facts);
  if (facts.hasValue) snapshot.value = facts.value;
}
