// Hidden programs (EXECUTA's "&&") against a stand-in ffmpeg that notes in
// its file when it started and when it was asked to stop, and ends with 255
// then, as ffmpeg does: taskkill run by a script ends only the ffmpeg that
// script started, an interrupted script stops its hidden programs, and a
// hidden program that fails by itself is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "empty_voice.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Polls until the file holds the text or the time is up.
bool waitForText(const fs::path& file, const std::string& text, std::chrono::milliseconds limit = 10s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms))
    if (contains(readFile(file), text)) return true;
  return false;
}

// The running process whose command line holds the text, or 0.
pid_t processWith(const std::string& text) {
  pid_t found = 0;
  DIR* proc = opendir("/proc");
  while (dirent* entry = proc ? readdir(proc) : nullptr) {
    pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    std::string line = pid > 0 ? readFile("/proc/" + std::string(entry->d_name) + "/cmdline") : "";
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (pid > 0 && contains(line, text) && !contains(readFile("/proc/" + std::to_string(pid) + "/stat"), ") Z"))
      found = pid;
  }
  if (proc) closedir(proc);
  return found;
}

// The stand-in's name is this test process's own, so that a taskkill of
// one test (which may end every process of its name) never reaches the
// stand-ins of another test running beside it.
std::string ffmpeg() { return "ffmpeg" + std::to_string(getpid()); }

class HiddenPrograms : public testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("hidden-programs-" + std::to_string(getpid()));

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::copy_file(STANDIN_FFMPEG_BINARY, dir / "bin" / ffmpeg());
    writeEmptyVoice((dir / "c").string());
  }
  void TearDown() override {
    for (const std::string& command : {(dir / "user.txt").string(), ffmpeg() + " -i radio shown.txt"})
      if (pid_t pid = processWith(command)) kill(pid, SIGKILL);
    fs::remove_all(dir);
  }

  // rotela running the script in the test's folder, ffmpeg found first in
  // bin/; standard input from /dev/null.
  pid_t startScript(const std::string& name, const std::string& script) {
    std::ofstream(dir / (name + ".cmd"), std::ios::binary) << script;
    std::string path = "PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH");
    std::vector<std::string> env = {path, "OUVINO_CONSOLE=headless", "OUVINO_AUDIO=none",
                                    "OUVINO_SPEECH_LOG=" + (dir / (name + ".log")).string(),
                                    "OUVINO_DRIVE_C=" + (dir / "c").string(), "HOME=" + dir.string()};
    return spawnIn({ROTELA_BINARY, name + ".cmd"}, env, dir / (name + ".screen"));
  }

  // The user's own ffmpeg, started from no script.
  pid_t startUsersFfmpeg() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    return spawnIn({(dir / "bin" / ffmpeg()).string(), "-i", "radio", (dir / "user.txt").string()}, env,
                   dir / "user.screen");
  }

  pid_t spawnIn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out) {
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    args.push_back(nullptr);
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    bool ok = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok ? pid : -1;
  }

  static int statusOf(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid ? status : -1;
  }

  int runTaskkill(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TASKKILL_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    return statusOf(spawnIn(argv, env, dir / "taskkill.out"));
  }
};

// The recorder's road: start, wait, taskkill, wait for it to work.
std::string recorderLike(const std::string& output, int secondsBeforeStop) {
  return "executa \"" + ffmpeg() + " -i radio " + output + "\" &&\r\n"
         "espera " + std::to_string(secondsBeforeStop) + "\r\n"
         "executa \"taskkill /f /im " + ffmpeg() + ".exe\"&&&\r\n"
         "espera 2\r\n";
}

// Two recorders of one user overlap, and the user has an ffmpeg of their
// own: each recorder's taskkill ends its own ffmpeg alone, and the ending
// it caused (status 255) is not told as a failure.  A taskkill typed in a
// shell still ends every ffmpeg, and the script that started one is told
// the stop was asked for.
TEST_F(HiddenPrograms, EachScriptEndsOnlyTheFfmpegItStarted) {
  pid_t users = startUsersFfmpeg();
  ASSERT_GT(users, 0);
  pid_t first = startScript("a", recorderLike("a.txt", 1));
  pid_t second = startScript("b", recorderLike("b.txt", 5));
  ASSERT_TRUE(waitForText(dir / "a.txt", "start") && waitForText(dir / "b.txt", "start"));
  int firstStatus = statusOf(first);
  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstStatus;
  EXPECT_TRUE(contains(readFile(dir / "a.txt"), "stop"));
  EXPECT_FALSE(contains(readFile(dir / "b.txt"), "stop")) << "the first script's taskkill ended the second's ffmpeg";
  EXPECT_FALSE(contains(readFile(dir / "user.txt"), "stop"));
  int secondStatus = statusOf(second);
  EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0) << secondStatus;
  EXPECT_TRUE(contains(readFile(dir / "b.txt"), "stop"));
  EXPECT_FALSE(contains(readFile(dir / "user.txt"), "stop"));
  for (const char* log : {"a.log", "b.log"}) EXPECT_FALSE(contains(readFile(dir / log), "Programa")) << log;

  pid_t third = startScript("c", "executa \"" + ffmpeg() + " -i radio c.txt\" &&\r\nespera 3\r\n");
  ASSERT_TRUE(waitForText(dir / "c.txt", "start"));
  EXPECT_EQ(runTaskkill({"/f", "/im", ffmpeg() + ".exe"}), 0);
  EXPECT_TRUE(contains(readFile(dir / "c.txt"), "stop"));
  EXPECT_TRUE(contains(readFile(dir / "user.txt"), "stop"));
  int thirdStatus = statusOf(third);
  EXPECT_TRUE(WIFEXITED(thirdStatus) && WEXITSTATUS(thirdStatus) == 0) << thirdStatus;
  EXPECT_FALSE(contains(readFile(dir / "c.log"), "Programa"));
  statusOf(users);
}

// Two recorders of one user, the first of which lost its ffmpeg (a link
// that failed at once): its taskkill at its end time finds none of its own
// and ends nothing, saying so as for an unknown name; the second's
// recording goes on.  The first script holds its taskkill back until the
// test ends the "hold" process, once its ffmpeg's failure has been told.
TEST_F(HiddenPrograms, ARecorderWhoseFfmpegEndedLeavesAnothersAlone) {
  const std::string hold = "hold" + std::to_string(getpid());
  fs::copy_file(EXEC_HELPER_BINARY, dir / "bin" / hold);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  pid_t holder = spawnIn({(dir / "bin" / hold).string(), "sleep", "60"}, env, dir / "hold.screen");
  ASSERT_TRUE(waitForText(dir / "hold.screen", "ready"));
  pid_t second = startScript("b", "executa \"" + ffmpeg() + " -i radio b.txt\" &&\r\nespera 60\r\n");
  ASSERT_TRUE(waitForText(dir / "b.txt", "start"));
  pid_t first = startScript("a", "executa \"" + ffmpeg() + " -i falha:radio a.txt\" &&\r\n"
                                 "seja $r \"1\"\r\nenquanto $r == \"1\"\r\nespera ms 20\r\n"
                                 "existeprog \"" + hold + "\" $r\r\nfim enquanto\r\n"
                                 "executa \"taskkill /f /im " + ffmpeg() + ".exe\"&&&\r\n"
                                 "seja $o \"\"\r\nenquanto $o == \"\"\r\nespera ms 20\r\nle console $o\r\nfim enquanto\r\n"
                                 "escreve $o\r\n");
  EXPECT_TRUE(waitForText(dir / "a.log", "Programa " + ffmpeg() + " terminou com erro 1."));
  kill(holder, SIGKILL);
  statusOf(holder);
  int firstStatus = statusOf(first);
  EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 3) << firstStatus;
  EXPECT_TRUE(contains(readFile(dir / "a.log"), "ERRO: o processo \"" + ffmpeg() + ".exe\" n\xC3\xA3o foi encontrado."))
      << readFile(dir / "a.log");
  EXPECT_FALSE(contains(readFile(dir / "b.txt"), "stop")) << "the first recorder's taskkill cut the second's recording";
  EXPECT_GT(processWith(ffmpeg() + " -i radio b.txt"), 0);
  kill(second, SIGTERM);
  statusOf(second);
  EXPECT_TRUE(contains(readFile(dir / "b.txt"), "stop"));
}

// Ctrl+C, SIGTERM, SIGHUP and a console whose input ends: the hidden
// ffmpeg is asked to stop (its file finished) and is gone; a program
// started in a window of its own ("&") is left running.
TEST_F(HiddenPrograms, AnInterruptedScriptStopsItsHiddenPrograms) {
  struct Case {
    int signal;  // 0: the console's input ends at "le"
    const char* wait;
  };
  for (Case c : {Case{SIGINT, "espera 30"}, Case{SIGTERM, "espera 30"}, Case{SIGHUP, "espera 30"},
                 Case{0, "le $x"}}) {
    fs::remove(dir / "x.txt");
    fs::remove(dir / "shown.txt");
    pid_t script = startScript("x", "executa \"" + ffmpeg() + " -i radio shown.txt\" &\r\n"
                                    "executa \"" + ffmpeg() + " -i radio x.txt\" &&\r\n"
                                    "espera ms 300\r\n" + std::string(c.wait) + "\r\n");
    ASSERT_TRUE(waitForText(dir / "x.txt", "start") && waitForText(dir / "shown.txt", "start"));
    pid_t hidden = processWith(ffmpeg() + " -i radio x.txt");
    ASSERT_GT(hidden, 0);
    if (c.signal) kill(script, c.signal);
    int status = statusOf(script);
    if (c.signal) EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.signal << ": " << status;
    else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_TRUE(contains(readFile(dir / "x.txt"), "stop")) << c.signal;
    EXPECT_EQ(processWith(ffmpeg() + " -i radio x.txt"), 0) << c.signal;
    EXPECT_FALSE(contains(readFile(dir / "shown.txt"), "stop")) << c.signal;
    pid_t shown = processWith(ffmpeg() + " -i radio shown.txt");
    EXPECT_GT(shown, 0) << c.signal;
    if (shown > 0) kill(shown, SIGKILL);
  }
}

// A hidden program that ends by itself with a failure is told at the next
// wait (or at the end of the run) and the run ends with status 3; one that
// runs until it is stopped is not told.
TEST_F(HiddenPrograms, AHiddenProgramThatFailsIsTold) {
  struct Case {
    std::string script, told;
    int status;
  };
  const std::string told = "speak Programa " + ffmpeg() + " terminou com erro 1.";
  const std::string failing = "executa \"" + ffmpeg() + " -i falha:radio f.txt\" &&\r\n";
  const Case cases[] = {
      {failing + "espera 2\r\nescreve \"depois\"\r\n", told, 3},
      {failing + "espera ms 300\r\n", told, 3},
      {failing + "espera 2\r\nseja $x (1/0)\r\n", told, 1},
      {recorderLike("f.txt", 1), "", 0},
  };
  for (const Case& c : cases) {
    fs::remove(dir / "f.log");
    auto start = std::chrono::steady_clock::now();
    int status = statusOf(startScript("f", c.script));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.script << status;
    std::string log = readFile(dir / "f.log");
    if (c.told.empty()) {
      EXPECT_FALSE(contains(log, "Programa")) << log;
      continue;
    }
    EXPECT_TRUE(contains(log, c.told)) << log;
    if (contains(c.script, "depois")) {
      EXPECT_LT(log.find(c.told), log.find("speak depois")) << "told only after the wait";
      EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
  }
}

}  // namespace
