// The command table and dispatcher.  Owns the table; the handlers live with
// the modules that own their state.
#include "interpreter/dispatch.h"

#include <new>
#include <stdexcept>
#include <vector>

#include "console/backend.h"
#include "interpreter/channels.h"
#include "interpreter/commands.h"
#include "interpreter/console_commands.h"
#include "interpreter/encoding_commands.h"
#include "interpreter/file_commands.h"
#include "interpreter/memory.h"
#include "interpreter/schedule.h"
#include "interpreter/store.h"
#include "interpreter/text.h"
#include "services/accessibility_commands.h"
#include "services/automation_commands.h"
#include "services/console_menu.h"
#include "services/desktop.h"
#include "services/exec_commands.h"
#include "services/http_commands.h"
#include "services/net_commands.h"
#include "services/sound_commands.h"
#include "services/pictures.h"
#include "services/sensor.h"
#include "speech/speech.h"

namespace {

struct CommandEntry {
  const char* word;  // UTF-8 in the source, Windows-1252 in the table
  CommandHandler handler;  // nullptr: not built yet
};

// Dispatch order is the language's; all words are distinct, so a lookup by
// first byte gives the same result as the linear search.
const CommandEntry kCommands[] = {
    {"MIDI", cmdMidi},          {"ALARME", cmdAlarme},       {"DEBUG", cmdDebug},
    {"TAMARQ", cmdTamarq},        {"SEJA", cmdSeja},         {"TELA", cmdTela},
    {"COR", cmdCor},           {"FUNDO", cmdFundo},        {"ABRE", cmdAbre},
    {"FECHA", cmdFecha},         {"INTERNET", cmdInternet},     {"CONECTA", cmdConecta},
    {"ATIVASSL", cmdAtivassl},      {"SERVE", cmdServe},        {"OBSERVA", cmdObserva},
    {"ESCREVE", cmdEscreve},       {"BIPA", cmdBipa},         {"SOMA", cmdSoma},
    {"SUBTRAI", cmdSubtrai},    {"MULTIPLICA", cmdMultiplica}, {"DIVIDE", cmdDivide},
    {"CONCATENA", cmdConcatena}, {"COPIA", cmdCopia},      {"SOLETRA", cmdSoletra},
    {"LISTA", cmdLista},        {"FALAHORA", cmdFalahora},     {"TITULO", cmdTitulo},
    {"TÍTULO", cmdTitulo},        {"DELETA", cmdDeleta},     {"SUBSTITUI", cmdSubstitui},
    {"TOCA", cmdToca},          {"FALA", cmdFala},         {"MCI", cmdMci},
    {"LÊ", cmdLe},            {"LE", cmdLe},           {"CHECA", cmdCheca},
    {"REMOVE", cmdRemove},        {"RENOMEIA", cmdRenomeia},     {"REPLICA", cmdReplica},
    {"CMD", cmdCmd},           {"ESPERA", cmdEspera},       {"DIGITA", cmdDigita},
    {"ACIONA", cmdAciona},        {"CLICA", cmdClica},        {"CAPTURA", cmdCaptura},
    {"TRANSFERE", cmdTransfere},     {"JANELA", cmdJanela},       {"DESVIA", cmdDesvia},
    {"SE", cmdSe},              {"SENAO", cmdSenao},       {"SENÃO", cmdSenao},
    {"ENQUANTO", cmdEnquanto},  {"REPETE", cmdRepete},     {"FIM", cmdFim},
    {"EXECUTA", cmdExecuta},       {"EXISTEPROG", cmdExisteprog},   {"DIR", cmdDir},
    {"BUSCA", cmdBusca},         {"TERMINA", cmdTermina},   {"CHAMA", cmdChama},
    {"RETORNA", cmdRetorna},    {"RANDOMIZA", cmdRandomiza}, {"IP", cmdIp},
    {"MSAA", cmdMsaa},          {"MENU", cmdMenu},         {"IMAGEM", cmdImagem},
    {"SENSOR", cmdSensor},      {"ANSIPARAUTF8", cmdAnsiParaUtf8}, {"UTF8PARAANSI", cmdUtf8ParaAnsi},
    {"HTTP", cmdHttp},          {"HANDLE", cmdHandle},       {"TRAZDAREDE", cmdTrazdarede},
    {"MENSAGEM", cmdMensagem},      {"CODBASE64", cmdCodBase64},    {"REMOVEQUOTED", cmdRemoveQuoted},
    {"ADQUOTED", cmdAdQuoted},      {"CODARQBASE64", cmdCodArqBase64}, {"DECODARQBASE64", cmdDecodArqBase64},
    {"DECODBASE64", cmdDecodBase64}, {"AGENDA", cmdAgenda},       {"AGUARDA", cmdAguarda},
    {"RELATA", cmdRelata},
};

constexpr int kCommandCount = sizeof kCommands / sizeof kCommands[0];
static_assert(kCommandCount == 82);

// Commands that can neither wait, start a program nor look at a file: text
// written to a channel may stay in its buffer while they run.  ESCREVE and
// LE join them when they work on a channel.
const char* const kKeepingChannelWrites[] = {
    "SEJA", "SOMA", "SUBTRAI", "MULTIPLICA", "DIVIDE", "CONCATENA", "COPIA", "DELETA",
    "SUBSTITUI", "LISTA", "CHECA", "SE", "SENAO", "SENÃO", "ENQUANTO", "REPETE", "FIM",
    "DESVIA", "CHAMA", "RETORNA", "TERMINA", "RANDOMIZA", "ANSIPARAUTF8", "UTF8PARAANSI",
    "CODBASE64", "DECODBASE64", "ADQUOTED", "REMOVEQUOTED"};
const char* const kChannelForms[] = {"ESCREVE", "LÊ", "LE"};

enum class Writes : unsigned char { Flush, Keep, KeepOnChannel };

// Words by their first byte; a word is looked for only among the few that
// share it.
struct Table {
  std::vector<std::string> words;
  std::vector<int> byFirstByte[256];
  std::vector<Writes> writes;
};

// Compared in the source's UTF-8, as the table's words are written.
Writes writesOf(std::string_view utf8Word) {
  for (const char* w : kKeepingChannelWrites)
    if (utf8Word == w) return Writes::Keep;
  for (const char* w : kChannelForms)
    if (utf8Word == w) return Writes::KeepOnChannel;
  return Writes::Flush;
}

const Table& table() {
  static const Table t = [] {
    Table t;
    for (int i = 0; i < kCommandCount; i++) {
      t.words.push_back(ansi(kCommands[i].word));
      t.byFirstByte[static_cast<unsigned char>(t.words.back()[0])].push_back(i);
      t.writes.push_back(writesOf(kCommands[i].word));
    }
    return t;
  }();
  return t;
}

int lookup(std::string_view upperWord) {
  if (upperWord.empty()) return -1;
  const Table& t = table();
  for (int i : t.byFirstByte[static_cast<unsigned char>(upperWord[0])])
    if (t.words[i] == upperWord) return i;
  return -1;
}

// The word upper-cased; copied only when that changes it (the line executor
// has upper-cased a-z already, so only words with letters from 224 up are).
std::string_view upperWord(const std::string& word, std::string& buffer) {
  for (unsigned char c : word)
    if (upperAnsiChar(c) != c) return buffer = upperAnsi(word);
  return word;
}

// Whatever may wait, start a program or read a file sees every line written
// to a channel before it.
void sendOutChannelsBefore(int i, std::string_view args) {
  Writes w = table().writes[i];
  if (w == Writes::Keep || (w == Writes::KeepOnChannel && !args.empty() && args[0] == '#')) return;
  flushChannelWrites();
}

}  // namespace

std::string commandWordAt(int i) { return i >= 0 && i < kCommandCount ? table().words[i] : ""; }

int commandCount() { return kCommandCount; }

bool commandIsBuilt(const std::string& upperWord) {
  int i = lookup(upperWord);
  return i >= 0 && kCommands[i].handler != nullptr;
}

static CommandFilter commandFilter = nullptr;

void tellConsoleLost() {
  static uint64_t told = 0;
  if (consoleBackendsLost() == told) return;
  told = consoleBackendsLost();
  sayLine(ansi("A janela do console foi perdida; o programa continua sem ela."));
}

// A command that runs out of memory fails its line, as one that takes the
// script's texts past their budget does once it has run, and one that met
// the desktop's lost connection.  The console window's lost display fails
// nothing: the run goes on without the window, and the user hears so once.
static bool runHandler(CommandHandler handler, std::string_view args) {
  uint64_t refusedBefore = desktopRefusedOperations;
  bool ok = false;
  try {
    ok = handler(args) && scriptMemoryHolds();
  } catch (const std::bad_alloc&) {
    sayOutOfMemory();
  } catch (const std::length_error&) {
    sayOutOfMemory();
  }
  tellConsoleLost();
  if (desktopRefusedOperations == refusedBefore) return ok;
  sayLine(ansi("A conexão com a tela gráfica foi perdida."));
  return false;
}

void setCommandFilter(CommandFilter allowed) { commandFilter = allowed; }

int commandIndex(const std::string& word) {
  std::string buffer;
  return lookup(upperWord(word, buffer));
}

bool dispatchCommand(const std::string& word, std::string_view args) {
  if (word.empty()) return false;
  return dispatchCommandAt(commandIndex(word), word, args);
}

bool dispatchCommandAt(int i, const std::string& word, std::string_view args) {
  args = trimView(args);
  if (interp.debugEcho) sayLine(word + " " + std::string(args));
  if (i < 0) {
    std::string buffer;
    sayLine(ansi("Comando inválido: ") + std::string(upperWord(word, buffer)));
    return false;
  }
  if (commandFilter && !commandFilter(table().words[i], args)) return false;
  if (!kCommands[i].handler) {
    sayLine(ansi("Comando ainda não disponível nesta versão: ") + table().words[i]);
    return false;
  }
  if (channelWritesPending) sendOutChannelsBefore(i, args);
  return runHandler(kCommands[i].handler, args);
}
