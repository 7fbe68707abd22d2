// The recorder's schedule: typed times of day, the start and end they stand
// for, the waits for them, the recording watched while it runs (and started
// again into a new file when the stream drops) and the report of what was
// written.  Owns the one schedule of the run.
#include "interpreter/schedule.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "ui/services.h"
#include "interpreter/dispatch.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "base/clock.h"
#include "platform/ending/ending.h"
#include "base/paths.h"
#include "platform/process/process.h"
#include "services/launch.h"
#include "services/program_failures.h"

namespace {

constexpr int kDay = 86400;
constexpr int64_t kSecondNs = 1000000000;
constexpr unsigned kSliceMs = 100;
// ffmpeg opens its output only once it has probed the stream's start (a few
// seconds of a slow stream); stopped before that, it leaves no file at all.
constexpr uint64_t kProbeLimitMs = 10000;
constexpr uint8_t kEnter = 13, kEscape = 27, kF2 = 60;
// The pause before the recording is started again doubles from 2 s, so a
// dead link is not asked for more than twice a minute.
constexpr int kFirstRetryPause = 2, kLongestRetryPause = 30;

struct Schedule {
  bool fixed = false;
  std::string start, end;
  std::string file;                // the one being written now
  std::vector<std::string> files;  // every one tried, the typed one first
  std::string command;             // the recording's, to start it again
  int tries = 0;                   // starts made again so far
  ScheduleTimes times;
  int64_t firstTimeTypedNs = 0;
  bool stoppedEarly = false, cancelled = false;
  bool underway = false;  // from the start time's coming to the end wait's end
};
Schedule schedule;

enum class Phase { Start, End };

time_t wholeSeconds(int64_t ns) { return static_cast<time_t>(ns / kSecondNs); }

tm localFields(int64_t ns) {
  time_t seconds = wholeSeconds(ns);
  tm fields{};
  localtime_r(&seconds, &fields);
  return fields;
}

int secondOfDay(const tm& t) { return (t.tm_hour * 60 + t.tm_min) * 60 + t.tm_sec; }

// Days from the date of a to the date of b, by the local calendar.
int daysBetween(int64_t aNs, int64_t bNs) {
  tm a = localFields(aNs), b = localFields(bNs);
  a.tm_hour = b.tm_hour = 12;
  a.tm_min = b.tm_min = a.tm_sec = b.tm_sec = 0;
  a.tm_isdst = b.tm_isdst = -1;
  return static_cast<int>((mktime(&b) - mktime(&a) + kDay / 2) / kDay);
}

int readNumber(std::string_view& text, int limit) {
  int value = 0, digits = 0;
  while (!text.empty() && text[0] >= '0' && text[0] <= '9' && digits < 3) {
    value = value * 10 + (text[0] - '0');
    text.remove_prefix(1);
    digits++;
  }
  return digits >= 1 && digits <= 2 && value <= limit ? value : -1;
}

bool takeColon(std::string_view& text) {
  if (text.empty() || text[0] != ':') return false;
  text.remove_prefix(1);
  return true;
}

std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string dayWords(int day) {
  if (day == 1) return ansi(" de amanhã");
  if (day == 2) return ansi(" de depois de amanhã");
  return "";
}

std::string nowText() { return timeOfDayText(secondOfDay(localFields(clockWallNs()))); }

void sayAnsi(const std::string& text) {
  if (whereX() != 1) writeTextToConsole("\r\n");
  sayLine(text);
  waitWhileSpeaking();
}

void say(const char* utf8Text) { sayAnsi(ansi(utf8Text)); }

int64_t fileSize(const std::string& name) {
  struct stat info;
  return stat(hostPath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
}

std::string sizeText(int64_t bytes) {
  if (bytes < 1024 * 1024) return plural(bytes < 1024 ? 1 : bytes / 1024, "kilobyte", "kilobytes");
  int64_t tenths = bytes * 10 / (1024 * 1024);
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " megabytes";
}

// Stops the recording so that ffmpeg finishes its file: not before it has
// opened the file (while it still probes the stream's start a stop leaves
// nothing), then as taskkill /f does.
void stopRecordingKeepingFile() {
  uint64_t limit = clockMonotonicMs() + kProbeLimitMs;
  while (hiddenChildrenRunning() > 0 && fileSize(schedule.file) == 0 && clockMonotonicMs() < limit) delayMs(kSliceMs);
  stopHiddenChildren();
}

[[noreturn]] void endInterrupted(int signal, Phase phase) {
  if (phase == Phase::End) {
    stopRecordingKeepingFile();
    sayAnsi(ansi("Gravação interrompida às ") + nowText() + ansi(". Arquivo: ") + schedule.file + ".");
  } else {
    say("Gravação interrompida antes do início. Nada foi gravado.");
  }
  finishHeldEnding(signal);
}

int64_t targetOf(Phase phase) { return phase == Phase::Start ? schedule.times.startNs : schedule.times.endNs; }

void tellStatus(Phase phase) {
  int64_t left = (targetOf(phase) - clockWallNs() + kSecondNs - 1) / kSecondNs;
  std::string text = ansi("Agora são ") + nowText() + ". ";
  if (phase == Phase::Start)
    text += ansi("Programado para as ") + schedule.start + dayWords(schedule.times.startDay) + ansi(" até as ") +
            schedule.end + dayWords(schedule.times.endDay) + ansi(". A gravação começa em ");
  else
    text += ansi("Gravando em ") + schedule.file + ansi(" até as ") + schedule.end + ansi(". Faltam ");
  sayAnsi(text + spokenDuration(left < 0 ? 0 : left) + ".");
}

// Escape: the question waits for S or N while the schedule still runs; the
// time coming while it is asked counts as N.
bool userConfirmsCancel(Phase phase) {
  say("Cancelar a gravação? Tecle S para sim ou N para não.");
  while (!keyPressed()) {
    if (clockWallNs() >= targetOf(phase)) return false;
    if (int signal = takeHeldEndingSignal()) endInterrupted(signal, phase);
    delayMs(kSliceMs);
  }
  uint8_t key = readKey();
  if (key == 0) readKey();
  if (key == 's' || key == 'S') return true;
  say("A gravação continua programada.");
  return false;
}

// True when the user cancelled.
bool handleKey(Phase phase) {
  uint8_t key = readKey();
  uint8_t extended = key == 0 ? readKey() : 0;
  if (key == kEnter || (key == 0 && extended == kF2)) tellStatus(phase);
  return key == kEscape && userConfirmsCancel(phase);
}

void cancel(Phase phase) {
  schedule.cancelled = true;
  if (phase == Phase::Start) {
    say("Gravação cancelada. Nada foi gravado.");
    interp.finished = true;
    interp.silentEnd = true;
    return;
  }
  stopRecordingKeepingFile();
  sayAnsi(ansi("Gravação cancelada às ") + nowText() + ".");
}

void tellStoppedEarly() {
  schedule.stoppedEarly = true;
  sayAnsi(ansi("A gravação parou sozinha às ") + nowText() + ansi(", antes da hora de término. Arquivo: ") +
          schedule.file + ".");
}

bool nameTaken(const std::string& name) {
  struct stat info;
  return stat(hostPath(name).c_str(), &info) == 0;
}

// The first free name beside the typed one: "programa-2.mp3", then "-3", ...
std::string nextFileName() {
  const std::string& first = schedule.files.front();
  size_t dot = first.rfind('.');
  if (dot == std::string::npos || first.find_first_of("\\/", dot) != std::string::npos) dot = first.size();
  for (int n = 2;; n++) {
    std::string name = first.substr(0, dot) + "-" + std::to_string(n) + first.substr(dot);
    if (!nameTaken(name)) return name;
  }
}

// The recording's program and its parameters writing into file instead of
// the typed one.  Only a command that ends with the typed file in quotes
// is started again: any other would write where the user did not ask.
bool commandFor(const std::string& file, std::string& program, std::string& parameters) {
  const std::string& command = schedule.command;
  std::string typed = "\"" + schedule.files.front() + "\"";
  size_t blank = command.find(' ');
  if (command.empty() || command[0] == '"' || blank == std::string::npos || command.size() < typed.size() ||
      command.compare(command.size() - typed.size(), typed.size(), typed) != 0 ||
      blank + 1 > command.size() - typed.size())
    return false;
  program = command.substr(0, blank);
  parameters = command.substr(blank + 1, command.size() - typed.size() - blank - 1) + "\"" + file + "\"";
  return true;
}

bool canTryAgain() {
  std::string program, parameters;
  return commandFor(schedule.file, program, parameters);
}

int64_t retryPauseNs() {
  int pause = std::min(kLongestRetryPause, kFirstRetryPause << std::min(schedule.tries, 4));
  return pause * kSecondNs;
}

// The same link again into a new file, started before it is said.
bool tryAgain() {
  std::string file = nextFileName(), program, parameters;
  if (!commandFor(file, program, parameters)) return false;
  schedule.tries++;
  if (shellOpen(program, ".", parameters, kShowHidden) < 32) return false;
  schedule.file = file;
  if (std::find(schedule.files.begin(), schedule.files.end(), file) == schedule.files.end())
    schedule.files.push_back(file);
  sayAnsi(ansi("Tentando de novo às ") + nowText() + ". Arquivo: " + file + ".");
  return true;
}

// While recording: a recording that stopped is told at once and started
// again after a pause, until the end time.  False when it is not tried again.
bool keepRecording(int64_t& retryAtNs) {
  if (retryAtNs == 0 && hiddenChildrenRunning() == 0) {
    tellStoppedEarly();
    if (!canTryAgain()) return false;
    retryAtNs = clockWallNs() + retryPauseNs();
  } else if (retryAtNs != 0 && clockWallNs() >= retryAtNs) {
    retryAtNs = 0;
    return tryAgain();
  }
  return true;
}

// Between the two waits the script starts the recording and says so: a
// signal then (the window closed, Ctrl+C) stays held and is taken at the
// next pump outside a speech request, so the recording just started is
// stopped keeping its file and the interruption is said, as in the end wait
// (inside a request the interruption would be said as a step of the line
// being spoken, and that line never finished).
void takeSignalWhileUnderway() {
  if (!schedule.underway || speechRequestUnderway()) return;
  if (int signal = takeHeldEndingSignal()) endInterrupted(signal, Phase::End);
}

// Waits until the wall clock reaches the time: a time reached or passed
// while something else went on ends the wait at once.
void waitFor(Phase phase) {
  int64_t retryAtNs = 0;
  holdEndingSignals(true);
  for (;;) {
    if (int signal = takeHeldEndingSignal()) endInterrupted(signal, phase);
    reportFailedPrograms();
    tellConsoleLost();
    if (phase == Phase::End && !keepRecording(retryAtNs)) break;
    int64_t left = targetOf(phase) - clockWallNs();
    if (left <= 0) break;
    if (keyPressed() && handleKey(phase)) {
      cancel(phase);
      break;
    }
    delayMs(left < kSliceMs * 1000000LL ? static_cast<unsigned>((left + 999999) / 1000000) : kSliceMs);
  }
  schedule.underway = phase == Phase::Start && !schedule.cancelled;
  if (!schedule.underway) holdEndingSignals(false);
  if (int signal = takeHeldEndingSignal()) endInterrupted(signal, phase);
  if (schedule.underway) consoleAddPump(takeSignalWhileUnderway);
}

}  // namespace

int parseTimeOfDay(std::string_view text) {
  text = trimView(text);
  int hour = readNumber(text, 23);
  if (hour < 0 || !takeColon(text)) return -1;
  int minute = readNumber(text, 59);
  if (minute < 0) return -1;
  int second = 0;
  if (takeColon(text) && (second = readNumber(text, 59)) < 0) return -1;
  return text.empty() ? (hour * 60 + minute) * 60 + second : -1;
}

std::string timeOfDayText(int s) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return text;
}

std::string spokenDuration(int64_t seconds) {
  std::string parts[3];
  int count = 0;
  if (seconds >= 3600) parts[count++] = plural(seconds / 3600, "hora", "horas");
  if (seconds % 3600 >= 60) parts[count++] = plural(seconds / 60 % 60, "minuto", "minutos");
  if (seconds % 60 || count == 0) parts[count++] = plural(seconds % 60, "segundo", "segundos");
  std::string text = parts[0];
  for (int i = 1; i < count; i++) text += (i == count - 1 ? " e " : ", ") + parts[i];
  return text;
}

ScheduleTimes scheduleTimes(int64_t fixedNs, int startSecond, int endSecond) {
  int64_t fixedWhole = static_cast<int64_t>(wholeSeconds(fixedNs)) * kSecondNs;
  int untilStart = (startSecond - secondOfDay(localFields(fixedNs)) + kDay) % kDay;
  int length = (endSecond - startSecond + kDay) % kDay;
  ScheduleTimes t;
  t.startNs = fixedWhole + untilStart * kSecondNs;
  t.endNs = t.startNs + (length ? length : kDay) * kSecondNs;
  t.startDay = daysBetween(fixedNs, t.startNs);
  t.endDay = daysBetween(fixedNs, t.endNs);
  return t;
}

std::string readTimeOfDaySpoken() {
  for (;;) {
    std::string text = readLineSpoken();
    int second = parseTimeOfDay(text);
    if (second >= 0) {
      std::string time = timeOfDayText(second);
      if (!schedule.firstTimeTypedNs) schedule.firstTimeTypedNs = clockWallNs();
      if (std::string(trimView(text)) != time) sayAnsi("Entendido: " + time + ".");
      return time;
    }
    sayAnsi(ansi("Hora inválida: ") + text + ansi(". Digite horas, minutos e segundos, como 08:05:00:"));
  }
}

bool cmdAgenda(std::string_view args) {
  std::string start, end, file;
  if (!readValue(args, start) || !readValue(args, end) || !readValue(args, file) || !trimView(args).empty())
    return false;
  int startSecond = parseTimeOfDay(start), endSecond = parseTimeOfDay(end);
  if (startSecond < 0 || endSecond < 0) return false;
  int64_t fixedNs = schedule.firstTimeTypedNs ? schedule.firstTimeTypedNs : clockWallNs();
  schedule.times = scheduleTimes(fixedNs, startSecond, endSecond);
  schedule.start = timeOfDayText(startSecond);
  schedule.end = timeOfDayText(endSecond);
  schedule.file = file;
  schedule.files = {file};
  schedule.fixed = true;
  sayAnsi(ansi("Programado para as ") + schedule.start + dayWords(schedule.times.startDay) + ansi(" até as ") +
          schedule.end + dayWords(schedule.times.endDay));
  return true;
}

// AGUARDA TÉRMINO may name the recording's command, which is then started
// again when the recording stops before the end.
bool cmdAguarda(std::string_view args) {
  args = trimView(args);
  size_t blank = std::min(args.find(' '), args.size());
  std::string word = upperAnsi(std::string(args.substr(0, blank)));
  std::string_view rest = trimView(args.substr(blank));
  bool start = word == "INICIO" || word == ansi("INÍCIO");
  if (!schedule.fixed || (!start && word != "TERMINO" && word != ansi("TÉRMINO"))) return false;
  if (!rest.empty() && (start || !readValue(rest, schedule.command) || !trimView(rest).empty())) return false;
  if (!start && schedule.cancelled) return true;
  waitFor(start ? Phase::Start : Phase::End);
  return true;
}

bool cmdRelata(std::string_view args) {
  if (!trimView(args).empty() || !schedule.fixed) return false;
  bool written = false;
  for (const std::string& file : schedule.files)
    if (int64_t size = fileSize(file)) {
      sayAnsi(ansi("Arquivo gravado: ") + file + ", " + sizeText(size) + ".");
      written = true;
    }
  if (written) return true;
  const char* why = programFailureTold() ? "O programa ffmpeg falhou: confira o link e o nome do arquivo."
                                        : "A fonte não enviou som.";
  sayAnsi(ansi("Nada foi gravado em ") + schedule.files.front() + ". " + ansi(why));
  return true;
}

bool recordingStoppedEarly() { return schedule.stoppedEarly; }

void resetSchedule() { schedule = Schedule(); }
