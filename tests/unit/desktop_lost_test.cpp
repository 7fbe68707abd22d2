// An X server that goes away while a script drives it or shows its console
// window on it: the test's own Xvfb (its display number read through
// -displayfd) is killed while rotela clicks on it in a loop, or while its
// window waits there.  The line that meets the desktop's lost connection
// fails like any other, so the program ends through its own error report
// and writes its screen; the window's loss fails nothing, and the run goes
// on without the window.  Skipped when Xvfb is missing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "empty_voice.h"
#include "temp_folder.h"

namespace {

// Xvfb on a display it chooses; its number, or "" when it did not start.
std::string startXvfb(pid_t& pid) {
  int ends[2];
  if (pipe(ends) != 0) return "";
  pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (!freopen("/dev/null", "w", stderr)) _exit(127);
    close(ends[0]);
    std::string fd = std::to_string(ends[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(ends[1]);
  std::string number;
  char c;
  while (read(ends[0], &c, 1) == 1 && c != '\n') number += c;  // the server writes it once it takes clients
  close(ends[0]);
  return number;
}

// The file's text once it holds `wanted`, or what it held after 30 s.
std::string awaitText(const std::string& file, const std::string& wanted) {
  std::string text;
  for (int waited = 0; waited < 30000; waited += 10) {
    if ((text = readFile(file)).find(wanted) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return text;
}

// rotela running `script` (written to the folder) in the given console on
// the display; its screen and errors go to files of the folder.
pid_t startRotela(const std::string& root, const std::string& display, const std::string& console,
                  const std::string& script) {
  writeEmptyVoice(root + "/c");
  writeFile(root + "/roteiro.cmd", script);
  std::string cmd = "cd '" + root + "' && exec env -u OUVINO_DESKTOP DISPLAY=:" + display + " OUVINO_CONSOLE=" +
                    console + " OUVINO_AUDIO=none OUVINO_SPEECH_LOG=speech.log OUVINO_DRIVE_C='" + root +
                    "/c' XDG_CONFIG_HOME='" + root + "' timeout 60 '" + ROTELA_BINARY +
                    "' roteiro.cmd < /dev/null > screen 2> errors";
  pid_t program = fork();
  if (program == 0) {
    execl("/bin/sh", "sh", "-c", cmd.c_str(), nullptr);
    _exit(127);
  }
  return program;
}

TEST(LostDisplay, AServerKilledMidLoopFailsTheLine) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb missing";
  TempFolder folder;
  ASSERT_TRUE(folder.enter("desktop_lost"));
  pid_t xvfb = 0;
  std::string number = startXvfb(xvfb);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  pid_t program = startRotela(folder.root, number, "headless",
                              "clica tela 5 5\r\nabre #1 \"pronto.txt\" &\r\nescreve #1 \"sim\"\r\nfecha #1\r\n"
                              "repete $i 1000000000\r\nclica tela 10 10\r\nfim repete\r\n");
  // The loop has begun once the file is written (or the program has ended).
  bool looping = awaitText(folder.root + "/pronto.txt", "sim").find("sim") != std::string::npos;
  kill(xvfb, SIGKILL);
  waitpid(xvfb, nullptr, 0);
  int status = 0;
  waitpid(program, &status, 0);
  std::string screen = readFile(folder.root + "/screen");
  EXPECT_TRUE(looping) << screen << readFile(folder.root + "/errors");
  ASSERT_TRUE(WIFEXITED(status)) << screen;
  EXPECT_EQ(WEXITSTATUS(status), 1) << screen << readFile(folder.root + "/errors");
  EXPECT_NE(screen.find("A conexão com a tela gráfica foi perdida."), std::string::npos) << screen;
  EXPECT_NE(screen.find("Erro de execução na linha 6"), std::string::npos) << screen;
  EXPECT_TRUE(folder.leave());
}

// A blind user's run is its speech: the script, the speech and the screen
// go on in the headless console, and the loss is said once.
TEST(LostDisplay, TheConsoleWindowsServerKilledLeavesTheRunGoingOn) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb missing";
  TempFolder folder;
  ASSERT_TRUE(folder.enter("window_lost"));
  pid_t xvfb = 0;
  std::string number = startXvfb(xvfb);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  pid_t program = startRotela(
      folder.root, number, "window",
      "escreve \"antes da perda\"\r\nabre #1 \"pronto.txt\" &\r\nescreve #1 \"sim\"\r\nfecha #1\r\n"
      "seja $n \"-1\"\r\nenquanto $n == \"-1\"\r\nespera ms 20\r\ntamarq \"continua.txt\" $n\r\n"
      "fim enquanto\r\nescreve \"depois da perda\"\r\n");
  std::string ready = awaitText(folder.root + "/pronto.txt", "sim");
  kill(xvfb, SIGKILL);
  waitpid(xvfb, nullptr, 0);
  awaitText(folder.root + "/speech.log", "foi perdida");  // the loss was met: the script may go on
  writeFile(folder.root + "/continua.txt", "sim");
  int status = 0;
  waitpid(program, &status, 0);
  std::string screen = readFile(folder.root + "/screen"), speech = readFile(folder.root + "/speech.log");
  EXPECT_NE(ready.find("sim"), std::string::npos) << readFile(folder.root + "/errors");
  ASSERT_TRUE(WIFEXITED(status)) << screen;
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen << readFile(folder.root + "/errors");
  size_t before = screen.find("antes da perda"), lost = screen.find("A janela do console foi perdida"),
         after = screen.find("depois da perda");
  EXPECT_TRUE(before < lost && lost < after && after != std::string::npos) << screen;
  EXPECT_EQ(screen.find("A janela do console", lost + 1), std::string::npos) << "said once: " << screen;
  EXPECT_NE(speech.find("speak depois da perda"), std::string::npos) << speech;
  EXPECT_TRUE(folder.leave());
}

}  // namespace
