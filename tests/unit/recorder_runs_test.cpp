// The recorder run whole with a stand-in ffmpeg found first on PATH: it
// notes in its file when it started and stopped.  A stream that ends by
// itself is told at once and the run ends with 3; a link that fails says
// that nothing was written; Ctrl+C keeps the file and is told.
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

#include "empty_voice.h"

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

  // fitagrav in the test's folder, its answers written to a pipe.
  void start() {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    answers = ends[1];
    std::vector<std::string> env = {"PATH=" + (dir / "bin").string() + ":" + std::getenv("PATH"),
                                    "OUVINO_CONSOLE=headless", "OUVINO_AUDIO=none",
                                    "OUVINO_SPEECH_LOG=" + (dir / "speech.log").string(),
                                    "OUVINO_DRIVE_C=" + (dir / "c").string(), "HOME=" + dir.string(),
                                    "XDG_CONFIG_HOME=" + (dir / "config").string()};
    std::vector<char*> args = {const_cast<char*>(FITAGRAV_BINARY), nullptr}, vars;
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

  // The start a second after the question is answered, so that it comes
  // while the program is still speaking the schedule.
  void answer(const std::string& link, int lengthSeconds) {
    ASSERT_TRUE(waitForText(dir / "speech.log", "Informe hora de in")) << readAll(dir / "speech.log");
    std::string text = clockIn(1) + "\n" + clockIn(1 + lengthSeconds) + "\n" + link + "\nsaida.txt\n";
    ASSERT_EQ(write(answers, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  int status() {
    int s = 0;
    EXPECT_EQ(waitpid(pid, &s, 0), pid);
    pid = -1;
    return s;
  }
  std::string said() { return readAll(dir / "speech.log"); }
};

TEST_F(RecorderRuns, AStreamThatEndsByItselfIsToldAtOnce) {
  start();
  answer("acaba:2", 600);  // ten minutes asked, the stream gives two seconds
  int s = status();
  ASSERT_TRUE(WIFEXITED(s));
  EXPECT_EQ(WEXITSTATUS(s), 3) << said();
  EXPECT_NE(said().find("A gravação parou sozinha"), std::string::npos) << said();
  EXPECT_NE(said().find("Arquivo gravado: records\\saida.txt"), std::string::npos) << said();
  EXPECT_NE(readAll(dir / "records" / "saida.txt").find("end "), std::string::npos);
}

TEST_F(RecorderRuns, ALinkThatFailsLeavesNothingAndSaysWhy) {
  start();
  answer("falha:morto", 600);
  int s = status();
  ASSERT_TRUE(WIFEXITED(s));
  EXPECT_EQ(WEXITSTATUS(s), 3);
  EXPECT_NE(said().find("Programa ffmpeg terminou com erro 1."), std::string::npos) << said();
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

}  // namespace
