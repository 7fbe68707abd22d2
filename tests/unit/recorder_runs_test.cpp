// The recorder run whole with a stand-in ffmpeg found first on PATH: it
// notes in its file when it started and stopped.  A stream that ends by
// itself is told at once, tried again into a new file and the run ends
// with 3; a link that fails is tried again after a pause and says that
// nothing was written; Ctrl+C keeps the file and is told, and so does
// closing the recorder's window on a desktop of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "../helpers/own_desktop.h"
#include "empty_voice.h"
#include "platform/desktop/desktop_backend.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool waitForText(const fs::path& file, const std::string& text, std::chrono::seconds limit = 30s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms))
    if (readAll(file).find(text) != std::string::npos) return true;
  return false;
}

std::string clockIn(int seconds) {
  time_t t = time(nullptr) + seconds;
  tm fields{};
  localtime_r(&t, &fields);
  char text[16];
  strftime(text, sizeof text, "%H:%M:%S", &fields);
  return text;
}

class RecorderRuns : public testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("recorder-runs-" + std::to_string(getpid()));
  pid_t pid = -1;
  int answers = -1;

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::copy_file(STANDIN_FFMPEG_BINARY, dir / "bin" / "ffmpeg");
    writeEmptyVoice((dir / "c").string());
  }
  void TearDown() override {
    if (answers >= 0) close(answers);
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(dir);
  }

  // fitagrav (or rotela with a script) in the test's folder, its answers
  // written to a pipe (the headless console reads them there).
  void start(const std::string& console = "headless", const char* script = nullptr) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    answers = ends[1];
    std::vector<std::string> env = {"PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH"),
                                    "OUVINO_CONSOLE=" + console, "OUVINO_AUDIO=none",
                                    "OUVINO_SPEECH_LOG=" + (dir / "speech.log").string(),
                                    "OUVINO_DRIVE_C=" + (dir / "c").string(), "HOME=" + dir.string(),
                                    "XDG_CONFIG_HOME=" + (dir / "config").string()};
    std::vector<char*> args = {const_cast<char*>(script ? ROTELA_BINARY : FITAGRAV_BINARY),
                               const_cast<char*>(script), nullptr}, vars;
    const char* display = std::getenv("DISPLAY");
    if (console == "window" && display) env.push_back(std::string("DISPLAY=") + display);
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "screen").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ASSERT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
  }

  // The start a few seconds after the question is answered: the answer is
  // read, echoed and checked before the schedule is fixed, which on a loaded
  // machine under the sanitizers has taken more than a second, and a start
  // already past is tomorrow's.  Should it still be, the test fails at once
  // with the schedule it heard instead of waiting a day.
  void answer(const std::string& link, int lengthSeconds) {
    ASSERT_TRUE(waitForText(dir / "speech.log", "Informe hora de in")) << readAll(dir / "speech.log");
    std::string begin = clockIn(5);
    std::string text = begin + "\n" + clockIn(5 + lengthSeconds) + "\n" + link + "\nsaida.txt\n";
    ASSERT_EQ(write(answers, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_TRUE(waitForText(dir / "speech.log", "Programado para")) << said();
    ASSERT_EQ(said().find(begin + " de amanh"), std::string::npos) << "the start came too late to be today's: " << said();
  }

  int status() {
    int s = 0;
    EXPECT_EQ(waitpid(pid, &s, 0), pid);
    pid = -1;
    return s;
  }
  std::string said() { return readAll(dir / "speech.log"); }
};

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The stream drops after a second and comes back: the drop is told, the
// link started again into the first free name (saida-2.txt is taken, and
// kept), and at the end time taskkill stops the second try.
TEST_F(RecorderRuns, AStreamThatDropsIsToldAndTriedAgainIntoANewFile) {
  fs::create_directories(dir / "records");
  std::ofstream(dir / "records" / "saida-2.txt") << "antes";
  start();
  answer("cai:1", 8);
  int s = status();
  ASSERT_TRUE(WIFEXITED(s));
  EXPECT_EQ(WEXITSTATUS(s), 3) << said();
  std::string told = said();
  size_t dropped = told.find("A gravação parou sozinha"), again = told.find("Tentando de novo às"),
         ending = told.find("Enserrando gravação");
  EXPECT_TRUE(dropped < again && again < ending) << told;
  EXPECT_EQ(count(told, "Tentando de novo"), 1u) << told;
  EXPECT_NE(told.find("Arquivo: records\\saida-3.txt."), std::string::npos) << told;
  EXPECT_NE(told.find("Arquivo gravado: records\\saida.txt"), std::string::npos) << told;
  EXPECT_NE(told.find("Arquivo gravado: records\\saida-3.txt"), std::string::npos) << told;
  EXPECT_EQ(told.find("Arquivo gravado: records\\saida-2.txt"), std::string::npos) << told;
  EXPECT_NE(readAll(dir / "records" / "saida.txt").find("end "), std::string::npos);
  EXPECT_EQ(readAll(dir / "records" / "saida-2.txt"), "antes");
  EXPECT_NE(readAll(dir / "records" / "saida-3.txt").find("stop "), std::string::npos) << "the second try was not stopped";
}

// A dead link is tried again, but after a pause that grows: in four
// seconds it fails at the start and at most once more.
TEST_F(RecorderRuns, ALinkThatFailsLeavesNothingAndSaysWhy) {
  start();
  answer("falha:morto", 4);
  int s = status();
  ASSERT_TRUE(WIFEXITED(s));
  EXPECT_EQ(WEXITSTATUS(s), 3);
  EXPECT_NE(said().find("Programa ffmpeg terminou com erro 1."), std::string::npos) << said();
  EXPECT_LE(count(said(), "Tentando de novo"), 1u) << said();
  EXPECT_NE(said().find("Nada foi gravado em records\\saida.txt. O programa ffmpeg falhou"), std::string::npos)
      << said();
}

TEST_F(RecorderRuns, CtrlCDuringTheRecordingKeepsTheFileAndIsTold) {
  start();
  answer("radio", 600);
  ASSERT_TRUE(waitForText(dir / "records" / "saida.txt", "start"));
  kill(pid, SIGINT);
  int s = status();
  EXPECT_TRUE(WIFSIGNALED(s) && WTERMSIG(s) == SIGINT) << s;
  EXPECT_NE(readAll(dir / "records" / "saida.txt").find("stop "), std::string::npos) << "ffmpeg was not stopped";
  EXPECT_NE(said().find("Gravação interrompida às"), std::string::npos) << said();
}

// A signal after the recording has started but before the end wait has
// begun (here a long pause stands where the recorder says its start) is
// taken as in the end wait: the file is kept and the interruption said.
TEST_F(RecorderRuns, ASignalBetweenTheStartAndTheEndWaitIsTakenAsInTheEndWait) {
  std::ofstream(dir / "gap.cmd") << "agenda \"" << clockIn(3) << "\" \"" << clockIn(600) << "\" \"records\\saida.txt\"\r\n"
                                 << "aguarda in\xED" "cio\r\n"
                                 << "executa \"ffmpeg -i \"\"radio\"\" \"\"records\\saida.txt\"\"\" &&\r\n"
                                 << "espera 600\r\n";
  fs::create_directories(dir / "records");
  start("headless", "gap.cmd");
  ASSERT_TRUE(waitForText(dir / "records" / "saida.txt", "start")) << said();
  kill(pid, SIGTERM);
  int s = status();
  EXPECT_TRUE(WIFSIGNALED(s) && WTERMSIG(s) == SIGTERM) << s << "\n" << said();
  EXPECT_NE(readAll(dir / "records" / "saida.txt").find("stop "), std::string::npos) << "ffmpeg was not stopped";
  EXPECT_NE(said().find("Gravação interrompida às"), std::string::npos) << said();
}

bool onPath(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The recorder in its console window on an X server and window manager of
// the test's own, the answers typed into the window.
class RecorderInItsWindow : public RecorderRuns {
 protected:
  pid_t xvfb = 0, manager = 0;

  void SetUp() override {
    if (!onPath("Xvfb") || !onPath("openbox") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb, openbox or xdotool missing";
    RecorderRuns::SetUp();
    std::string display = own_desktop::startXServer(xvfb);
    ASSERT_FALSE(display.empty());
    setenv("DISPLAY", display.c_str(), 1);
    ASSERT_TRUE(own_desktop::startWindowManager(manager));
  }
  void TearDown() override {
    RecorderRuns::TearDown();
    own_desktop::end(manager);
    own_desktop::end(xvfb);
  }

  std::string window;  // the recorder's window, as xdotool names it

  // Waits for the question to be said, then types the answer and Enter.
  void type(const std::string& question, const std::string& answer) {
    ASSERT_TRUE(waitForText(dir / "speech.log", "speak " + question)) << said();
    std::string keys = "xdotool windowfocus --sync " + window + " type --delay 20 '" + answer + "'" +
                       " && xdotool key Return";
    ASSERT_EQ(std::system(keys.c_str()), 0);
  }
};

// The window closed while the stand-in records is the user hanging up:
// ffmpeg is stopped so that it finishes its file, the interruption is said
// (the speech outlives the window) and the run ends as SIGHUP ends it.
TEST_F(RecorderInItsWindow, ClosingTheWindowWhileRecordingKeepsTheFileAndIsTold) {
  start("window");
  FILE* search = popen("xdotool search --sync --name 'fitagrav$' | head -n1", "r");
  char id[32] = {};
  ASSERT_NE(fgets(id, sizeof id, search), nullptr);
  pclose(search);
  window = std::to_string(std::strtoull(id, nullptr, 10));
  type("Informe hora de início", clockIn(3));
  type("Informe a hora de término", clockIn(603));
  type("Qual o link da fonte", "radio");
  type("Qual o nome do arquivo de saída", "saida.txt");
  ASSERT_TRUE(waitForText(dir / "records" / "saida.txt", "start")) << said();
  const DesktopBackend* x = x11Desktop();
  ASSERT_NE(x, nullptr);
  ASSERT_TRUE(x->act(std::stoull(window), WindowAction::Close));
  int s = status();
  EXPECT_TRUE(WIFSIGNALED(s) && WTERMSIG(s) == SIGHUP) << s << "\n" << said();
  EXPECT_NE(readAll(dir / "records" / "saida.txt").find("stop "), std::string::npos) << "ffmpeg was not stopped";
  EXPECT_NE(said().find("Gravação interrompida às"), std::string::npos) << said();
  EXPECT_NE(said().find("Arquivo: records\\saida.txt."), std::string::npos) << said();
  std::cerr << "SCREEN:" << readAll(dir / "screen") << "FILE:" << readAll(dir / "records" / "saida.txt");
}

}  // namespace
