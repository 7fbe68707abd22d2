// A script that keeps adding 16 MiB texts to a list, run as a program under
// a limit of its address space (ulimit -v in the shell that starts it): the
// line that passes the texts' budget fails with its message, and one whose
// allocation fails first fails the same way; the program never aborts.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "empty_voice.h"
#include "temp_folder.h"

namespace {

const char* const kScript =
    "seja $a \"x\"\r\n"
    "repete $i 24\r\n"
    "concatena $a $a\r\n"
    "fim repete\r\n"
    "lista [l] cria\r\n"
    "repete $i 400\r\n"
    "lista [l] adiciona $a\r\n"
    "fim repete\r\n";

TEST(ScriptMemory, TextsPastTheBudgetOrPastMemoryFailTheLine) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory cannot be had under an address-space limit";
#endif
  TempFolder folder;
  ASSERT_TRUE(folder.enter("script_memory"));
  writeEmptyVoice(folder.root + "/c");
  writeFile(folder.root + "/grande.cmd", kScript);
  struct Case {
    long limitKb;          // of the program's address space
    const char* message;  // on its screen (UTF-8)
  } cases[] = {
      {3 << 20, "Memória esgotada: os textos e as listas do programa passariam de 1024 MB."},
      {700 << 10, "Memória insuficiente para este comando."},
  };
  for (const Case& c : cases) {
    std::string cmd = "cd '" + folder.root + "' && ulimit -v " + std::to_string(c.limitKb) +
                      " && OUVINO_CONSOLE=headless OUVINO_AUDIO=none OUVINO_DESKTOP=none OUVINO_DRIVE_C='" +
                      folder.root + "/c' XDG_CONFIG_HOME='" + folder.root + "' '" + ROTELA_BINARY +
                      "' grande.cmd < /dev/null > screen 2>&1";
    int status = std::system(cmd.c_str());
    std::string screen = readFile(folder.root + "/screen");
    ASSERT_TRUE(WIFEXITED(status)) << c.limitKb << " " << screen;
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.limitKb << " " << screen;
    EXPECT_NE(screen.find(c.message), std::string::npos) << c.limitKb << " " << screen;
    EXPECT_NE(screen.find("Erro de execução na linha 7"), std::string::npos) << c.limitKb << " " << screen;
  }
  EXPECT_TRUE(folder.leave());
}

}  // namespace
