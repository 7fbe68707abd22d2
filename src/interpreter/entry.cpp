// Interpreter start-up, the message table, the outcome report and the
// recorder script the program carries.  Owns only constant data.
#include "interpreter/entry.h"

#include "ui/services.h"
#include "interpreter/channels.h"
#include "interpreter/schedule.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "services/program_failures.h"
#include "platform/ending/ending.h"
#include "base/paths.h"
#include "base/program.h"

namespace {

struct Message {
  const char* key;
  const char* text;  // UTF-8 in the source
};

const Message kMessages[] = {
    {"SCINIC", "Rotela - v"},
    {"SCNOMARQ", "Nome do arquivo .CMD a executar: "},
    {"SCFIM", "Fim do script"},
    {"SCARQNAO", "Arquivo .CMD inexistente"},
    {"SCERREXE", "Erro de execução na linha "},
    {"SCERRROT", "Este rótulo não existe !"},
    {"SCERRO", "Erro"},
    {"SCEDITE", "Editore e aperte enter"},
    {"SCINTER", "Modo interativo"},
};

// The recorder, line for line as the program stores it.  Its times are read
// as times of day (lines 7 and 9), the schedule is said with its days (22)
// and awaited by the wall clock, so a time reached while speaking is not
// missed (35 and 47), and what was written is said at the end (25).  ffmpeg
// is started, and taskkill run, before the beep and the spoken line (41-43,
// 53-54): ESCREVE waits until its line has been said, which put both 1.5 s
// or more after the second asked.
const char* const kRecorderLines[56] = {
    "seja $versao 0",
    "",
    "escreve \"Gravador automático de streaming versão\"$versao",
    "",
    "escreve \"Informe hora de início (hh:mm:ss):\"",
    "",
    "le hora $horacomeco",
    "escreve \"Informe a hora de término (hh:mm:ss):\"",
    "le hora $horafim",
    "",
    "escreve \"Qual o link da fonte\"",
    "le $fonte",
    "escreve \"Qual o nome do arquivo de saída\"",
    "le $saida",
    "se não $saida *=* \":\\\"",
    "seja $diretorio \"records\\\"",
    "concatena $diretorio $saida",
    "seja $saida $diretorio",
    "fim se",
    "escreve \"\"",
    "escreve \"Aguardando início\"",
    "agenda $horacomeco $horafim $saida",
    "chama @aguardacomeco",
    "chama @aguardafim",
    "relata",
    "escreve \"Operacção terminada.\"",
    "termina mudo",
    "@aguardacomeco",
    "seja $comando \"ffmpeg -i \"\"\"",
    "concatena $comando $fonte",
    "concatena $comando \"\"\" -ab 128000 -ac 2 -ar 44100 \"\"\"",
    "concatena $comando $saida",
    "concatena $comando \"\"\"\"",
    "",
    "aguarda início",
    "",
    "",
    "",
    "",
    "",
    "executa $comando &&",
    "bipa",
    "escreve \"Iniciando gravação\"",
    "retorna",
    "",
    "@aguardafim",
    "aguarda término $comando",
    "",
    "",
    "",
    "",
    "",
    "executa \"taskkill /f /im ffmpeg.exe\"&&&",
    "escreve \"Enserrando gravação\"",
    "espera 5",
    "retorna",
};

void writeLineEnds(int count) {
  for (int i = 0; i < count; i++) writeTextToConsole("\r\n");
}

void reportUnknownMessage(const std::string& key) {
  const std::string rule(31, '-');
  writeTextToConsole("\r\n" + rule + "\r\n--- mensagem errada: " + key + "---\r\n" + rule + "\r\n\r\n");
}

}  // namespace

const std::vector<std::string>& recorderScript() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> v;
    for (const char* line : kRecorderLines) v.push_back(ansi(line));
    return v;
  }();
  return lines;
}

static const Message* findMessage(const std::string& key) {
  for (const Message& m : kMessages)
    if (key == m.key) return &m;
  return nullptr;
}

std::string messageText(const std::string& key) {
  const Message* m = findMessage(key);
  return m ? ansi(m->text) : "";
}

void showMessage(const std::string& key, int lineBreaks) {
  if (!findMessage(key)) reportUnknownMessage(key);
  std::string text = messageText(key);
  writeTextToConsole(text);
  writeLineEnds(lineBreaks);
  if (messageExists(key)) playMessage(key);
  else speakText(text);
}

void initInterpreter(const std::string& programName) {
  initSpeech(0, readConfigValue("ROTELA", "DIRROTELA"));
  clearScreen();
  setConsoleTitle("ROTELA");
  std::string remembered = currentFolder();
  std::string scripts = readConfigValue("ROTELA", "DIRDEFAULT");
  setCurrentFolder(scripts.empty() ? "c:\\lumio\\scripts" : scripts);
  setCurrentFolder(remembered);
  setConsoleTitle(programName);
}

int reportOutcome() {
  RunOutcome outcome = runScript();
  if (!outcome.error) {
    reportFailedPrograms();
    if (!interp.silentEnd) showMessage("SCFIM", 1);
    return programFailureTold() || recordingStoppedEarly() ? kStatusProgramFailed : 0;
  }
  restoreConsoleWindow();
  showMessage("SCERREXE", 0);
  sayNumber(outcome.line);
  writeLineEnds(1);
  setTerminateStatus(1);
  char line[128];
  readConsoleLine(line, sizeof line);
  return 1;
}

void startRuntime(int argc, char** argv) {
  programSetArguments(argc, argv);
  watchEndingSignals();
  resetInterpreter();
}

int finishRuntime(int status) {
  closeAllChannels();
  consoleEndOfProgram(false);
  return status;
}

bool storeScript(const std::vector<std::string>& lines) {
  if (lines.size() > static_cast<size_t>(kMaxScriptLines)) return false;
  for (size_t i = 0; i < lines.size(); i++) storeLine(lines[i], static_cast<int>(i) + 1);
  return true;
}
