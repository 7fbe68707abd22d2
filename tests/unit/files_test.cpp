// The channels and the file and directory commands, called directly with
// their argument text inside a fresh temporary folder; what they leave on
// disk, in the variables and in the speech log is checked.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "console/backend.h"
#include "console/console.h"
#include "interpreter/channels.h"
#include "interpreter/command_handlers.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "base/paths.h"
#include "empty_voice.h"
#include "speech/speech.h"
#include "temp_folder.h"

namespace {

using Handler = bool (*)(std::string_view);

// The commands run in <tmp>/work; the speech log lies beside it, out of
// the listings.
class FilesTest : public ::testing::Test {
 protected:
  // Holds the temporary root and its work subfolder; the speech log is written into folder.root,
  // so it never shows in a listing of work.
  TempFolder folder;
  std::string work;
  // The backend in force before the test, put back in TearDown so the headless one set here does
  // not carry into later tests.
  const ConsoleBackend* previousBackend = nullptr;

  void SetUp() override {
    ASSERT_TRUE(folder.enter("files_test", "work"));
    work = folder.work;
    setenv("OUVINO_CONSOLE", "headless", 1);
    previousBackend = &consoleBackend();
    consoleSetBackend(&headlessConsoleBackend);
    // Each test starts from a fresh interpreter, so variables or a status code set by an earlier
    // test cannot leak into its checks.
    resetInterpreter();
    // Every spoken message is logged here as a "speak " line, and tests compare the whole log, so
    // each expected message must appear once per failure, in order.
    speechLogOpen(folder.root + "/speech.log");
  }
  void TearDown() override {
    // Channels live in the global fileChannels, so they are closed before the folder is left; the
    // next test then finds every channel free.
    closeAllChannels();
    speechLogOpen("");
    consoleSetBackend(previousBackend);
    ASSERT_TRUE(folder.leave());
  }

  // Runs a handler on an argument written in UTF-8.
  static bool run(Handler handler, const char* args) {
    // The handlers take single-byte text (search answers come back as Windows-1252), so UTF-8
    // literals such as "ação.txt" are converted before the call.
    std::string text = ansi(args);
    return handler(text);
  }
  std::string spoken() const { return readFile(folder.root + "/speech.log"); }
  // Resolves a name such as "$s" or "s" to its slot with the interpreter's own parser, so tests
  // name variables as scripts do; a name the parser refuses fails the expectation.
  static std::string var(const char* name) {
    std::string_view text = name;
    int slot = 0;
    EXPECT_TRUE(readVariable(text, slot)) << name;
    return variable(slot);
  }
  // Reads until channelReadLine returns nonzero and leaves that status in lastStatus; the line
  // must then be empty, so a read at the end clears its output instead of keeping the last line.
  static std::vector<std::string> readAllLines(int channel, int& lastStatus) {
    std::vector<std::string> lines;
    std::string line;
    while ((lastStatus = channelReadLine(channel, line)) == 0) lines.push_back(line);
    EXPECT_EQ(line, "");
    return lines;
  }
};

// ---- Channels --------------------------------------------------------------

TEST_F(FilesTest, AppendCreatesTheFileThenAddsToItWithCrLf) {
  // The trailing & opens the channel for writing at the end of the file, creating it when it is
  // missing.
  ASSERT_TRUE(run(cmdAbre, "#1 \"log.txt\" &"));
  // true adds CR LF after the text and false adds nothing, which gives "um\r\ndois" below.
  EXPECT_EQ(channelWrite(1, "um", true), 0);
  EXPECT_EQ(channelWrite(1, "dois", false), 0);
  EXPECT_EQ(readFile("log.txt"), "um\r\ndois");  // each write reaches the file at once
  ASSERT_TRUE(run(cmdFecha, "#1"));
  // With & the file is appended to, not emptied, so "dois" stays and "tres\r\n" follows it.
  ASSERT_TRUE(run(cmdAbre, "#9 \"LOG.TXT\"&"));  // the same file, found without regard to case
  EXPECT_EQ(channelWrite(9, "tres", true), 0);
  closeAllChannels();
  EXPECT_FALSE(fileChannels[9].isOpen);
  EXPECT_EQ(readFile("log.txt"), "um\r\ndoistres\r\n");
  // The upper-case name reached the existing file; no second file with that name was made.
  EXPECT_FALSE(pathExists("LOG.TXT"));
  EXPECT_EQ(spoken(), "");
}

// Cases cover CR LF, LF alone, CR alone, a blank line between ends and an empty file, which yields
// no lines at all.
TEST_F(FilesTest, ReadsEveryKindOfLineEndAndALastLineWithoutOne) {
  struct Case {
    const char* bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r\n\r\nc", {"a", "b", "", "c"}},
      {"\r\n", {""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    writeFile("in.txt", c.bytes);
    // Reopening channel 0 on each pass replaces the previous case's file, as the next test shows
    // for an open channel.
    ASSERT_TRUE(run(cmdAbre, "#0 \"in.txt\""));
    int status = -1;
    EXPECT_EQ(readAllLines(0, status), c.lines) << c.bytes;
    EXPECT_EQ(status, kIoEndOfFile);
    std::string after = "old";
    EXPECT_EQ(channelReadLine(0, after), kIoEndOfFile);  // stays at the end
    EXPECT_EQ(after, "");
  }
  // The length 6 keeps the NUL byte a C string would stop at; the reader keeps it inside the line
  // instead of ending the line there.
  writeFile("nul.txt", std::string("x\0y\r\nz", 6));
  ASSERT_TRUE(run(cmdAbre, "#0 \"nul.txt\""));
  int status = -1;
  EXPECT_EQ(readAllLines(0, status), (std::vector<std::string>{std::string("x\0y", 3), "z"}));
}

TEST_F(FilesTest, OpeningAnOpenChannelAgainKeepsWhatWasWritten) {
  ASSERT_TRUE(run(cmdAbre, "#4 \"a.txt\" &"));
  ASSERT_EQ(channelWrite(4, "linha", true), 0);
  // Opening channel 4 again without & closes the writing file and reads it, so the line written
  // before is there to be read.
  ASSERT_TRUE(run(cmdAbre, "#4 \"a.txt\""));
  EXPECT_FALSE(fileChannels[4].forWriting);
  std::string line;
  EXPECT_EQ(channelReadLine(4, line), 0);
  EXPECT_EQ(line, "linha");
  // A failed open leaves the channel free, and its earlier file closed.
  ASSERT_TRUE(run(cmdAbre, "#5 \"b.txt\" &"));
  ASSERT_EQ(channelWrite(5, "b", false), 0);
  // The missing file makes the open fail; the channel ends closed and b.txt keeps the byte written
  // through it.
  EXPECT_FALSE(run(cmdAbre, "#5 \"falta.txt\""));
  EXPECT_FALSE(fileChannels[5].isOpen);
  EXPECT_EQ(readFile("b.txt"), "b");
}

TEST_F(FilesTest, OpenFailuresSayWhatWasNamed) {
  // A folder by that name makes the open fail in both modes, with its name in the message.
  mkdir("pasta", 0777);
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"#1 \"falta.txt\"", "Erro na abertura do arquivo falta.txt"},
      {"#1", "Erro na abertura do arquivo "},
      {"#1 \"\" &", "Erro na abertura do arquivo "},
      {"1 \"a.txt\" &", "Erro na abertura do arquivo "},
      {"#1x \"a.txt\" &", "Erro na abertura do arquivo "},
      {"#1 \"pasta\"", "Erro na abertura do arquivo pasta"},
      {"#1 \"pasta\" &", "Erro na abertura do arquivo pasta"},
      {"#1 \"nada\\sub.txt\" &", "Erro na abertura do arquivo nada\\sub.txt"},
      {"#1 \"ação.txt\"", "Erro na abertura do arquivo ação.txt"},
  };
  // Each failing open speaks exactly one line; malformed forms (no #, a letter after the number,
  // no or empty name) speak the message with nothing after "arquivo ".
  std::string expected;
  for (const Case& c : cases) {
    EXPECT_FALSE(run(cmdAbre, c.args)) << c.args;
    EXPECT_FALSE(fileChannels[1].isOpen) << c.args;
    expected += std::string("speak ") + c.message + "\n";
  }
  EXPECT_EQ(spoken(), expected);
  // The & cases with a bad channel fail before any file is made, so a.txt never appears.
  EXPECT_FALSE(pathExists("a.txt"));
}

TEST_F(FilesTest, StatusCodesOfChannelReadsAndWrites) {
  writeFile("r.txt", "x\n");
  ASSERT_TRUE(run(cmdAbre, "#1 \"r.txt\""));
  ASSERT_TRUE(run(cmdAbre, "#2 \"w.txt\" &"));
  // /dev/full opens but every write to it fails for lack of space, which gives the write error
  // below.
  ASSERT_TRUE(run(cmdAbre, "#3 \"/dev/full\" &"));
  std::string line = "old";
  EXPECT_EQ(channelWrite(1, "x", true), kIoNotForOutput);
  EXPECT_EQ(channelReadLine(2, line), kIoNotForInput);
  EXPECT_EQ(channelWrite(3, "x", true), kIoWriteError);   // disk full
  EXPECT_EQ(channelWrite(3, "x", false), kIoWriteError);  // and again: no stale state hides it
  EXPECT_EQ(channelWrite(7, "x", true), kIoNotOpen);
  EXPECT_EQ(channelReadLine(7, line), kIoNotOpen);
  // A failed read still empties the line it was given.
  EXPECT_EQ(line, "");
  EXPECT_EQ(readFile("r.txt"), "x\n");
  // Sockets are the network module's; until it answers, they fail.
  fileChannels[6].isOpen = fileChannels[6].isSocket = true;
  EXPECT_EQ(channelWrite(6, "x", true), 1);
  EXPECT_EQ(channelReadLine(6, line), 1);
  EXPECT_TRUE(run(cmdFecha, "#6"));
  EXPECT_FALSE(fileChannels[6].isOpen || fileChannels[6].isSocket);
}

// rotela running a script in the test's folder; its screen goes nowhere.
static pid_t startRotela(const std::string& folder, const std::string& script) {
  writeFile(folder + "/s.cmd", script);
  writeEmptyVoice(folder + "/c");
  std::string driveC = "OUVINO_DRIVE_C=" + folder + "/c", home = "HOME=" + folder;
  const char* env[] = {"OUVINO_CONSOLE=headless", "OUVINO_AUDIO=none", driveC.c_str(), home.c_str(), nullptr};
  const char* argv[] = {ROTELA_BINARY, "s.cmd", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number, not -1, so a failed start is turned into pid -1 for the
  // callers' ASSERT_GT.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), const_cast<char**>(env)) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Text kept in a channel's buffer reaches the file when the program ends
// without FECHA, and while a script computes for long after writing it.
TEST_F(FilesTest, WrittenTextReachesTheFileWithoutFecha) {
  // The script ends without FECHA; waitpid below blocks until rotela exits, after which the line
  // must be in the file.
  pid_t ends = startRotela(work, "abre #1 \"fim.txt\" &\nescreve #1 \"linha\"\n");
  ASSERT_GT(ends, 0);
  int status = -1;
  ASSERT_EQ(waitpid(ends, &status, 0), ends);
  EXPECT_EQ(readFile("fim.txt"), "linha\r\n");

  // The loop counts to 2000000000, so the script is still busy when the file is polled every 10 ms
  // for up to 60 s.
  pid_t computes = startRotela(work, "abre #1 \"conta.txt\" &\nescreve #1 \"linha\"\nrepete i 2000000000\nfim repete\n");
  ASSERT_GT(computes, 0);
  // The loop runs for minutes: the line can only come from the flush of old text.
  bool arrived = false;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !arrived && std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(10)))
    arrived = readFile("conta.txt") == "linha\r\n";
  // WNOHANG returns 0 only while the child runs, which proves the line arrived during the loop and
  // not at exit; the child is then killed and reaped.
  bool stillRunning = waitpid(computes, &status, WNOHANG) == 0;
  kill(computes, SIGKILL);
  waitpid(computes, &status, 0);
  EXPECT_TRUE(arrived);
  EXPECT_TRUE(stillRunning);
}

// CHECA stores interp.statusCode as a number: 1 becomes "1" and kIoWriteError becomes "101".
TEST_F(FilesTest, ChecaStoresTheLastStatus) {
  interp.statusCode = 1;
  EXPECT_TRUE(run(cmdCheca, "$s"));
  EXPECT_EQ(var("$s"), "1");
  interp.statusCode = kIoWriteError;
  EXPECT_TRUE(run(cmdCheca, "s"));
  EXPECT_EQ(var("s"), "101");
  // An extra word, no variable or a quoted text instead of a variable is refused.
  EXPECT_FALSE(run(cmdCheca, "$s x"));
  EXPECT_FALSE(run(cmdCheca, ""));
  EXPECT_FALSE(run(cmdCheca, "\"s\""));
}

// A closed channel is accepted and a word after it ignored; only the forms without a usable
// channel fail, each speaking the message once, hence two lines.
TEST_F(FilesTest, FechaAcceptsAClosedChannelButNotAMissingOne) {
  EXPECT_TRUE(run(cmdFecha, "#3"));
  EXPECT_TRUE(run(cmdFecha, "#3 lixo"));
  EXPECT_FALSE(run(cmdFecha, "3"));
  EXPECT_FALSE(run(cmdFecha, ""));
  EXPECT_EQ(spoken(), "speak Erro no fechamento do arquivo\nspeak Erro no fechamento do arquivo\n");
}

// ---- Files -----------------------------------------------------------------

TEST_F(FilesTest, RemoveDeletesFilesOnly) {
  writeFile("a.txt", "a");
  mkdir("pasta", 0777);
  // The upper-case name removes a.txt, found without regard to case.
  EXPECT_TRUE(run(cmdRemove, "\"A.TXT\""));
  EXPECT_FALSE(pathExists("a.txt"));
  // With & a missing file is not a failure and says nothing; without & it fails and speaks the
  // name.
  EXPECT_TRUE(run(cmdRemove, "\"nada.txt\" &"));
  EXPECT_FALSE(run(cmdRemove, "\"nada.txt\""));
  EXPECT_FALSE(run(cmdRemove, "\"pasta\""));
  EXPECT_TRUE(pathExists("pasta"));
  // An empty name and & alone fail without speaking; only the two failures above are in the log.
  EXPECT_FALSE(run(cmdRemove, "\"\""));
  EXPECT_FALSE(run(cmdRemove, "&"));
  EXPECT_EQ(spoken(), "speak Erro no apagamento do arquivo nada.txt\nspeak Erro no apagamento do arquivo pasta\n");
}

TEST_F(FilesTest, RenameNeverReplacesAFile) {
  writeFile("a.txt", "a");
  writeFile("B.txt", "b");
  // The target exists as B.txt, so the rename is refused; with & it reports success but still
  // changes nothing.
  EXPECT_FALSE(run(cmdRenomeia, "\"a.txt\" \"b.txt\""));  // B.txt is b.txt to a script
  EXPECT_TRUE(run(cmdRenomeia, "\"a.txt\" \"b.txt\" &"));
  EXPECT_EQ(readFile("a.txt"), "a");
  EXPECT_EQ(readFile("B.txt"), "b");
  EXPECT_TRUE(run(cmdRenomeia, "\"a.txt\" \"c.txt\""));
  EXPECT_FALSE(pathExists("a.txt"));
  EXPECT_EQ(readFile("c.txt"), "a");
  // a.txt is gone by now, so the rename fails; rename failures never speak, as the empty log
  // shows.
  EXPECT_FALSE(run(cmdRenomeia, "\"a.txt\" \"d.txt\""));
  EXPECT_TRUE(run(cmdRenomeia, "\"a.txt\" \"d.txt\" &"));
  EXPECT_FALSE(run(cmdRenomeia, "\"c.txt\" \"d.txt\" lixo"));
  EXPECT_TRUE(pathExists("c.txt"));
  EXPECT_EQ(spoken(), "");
}

TEST_F(FilesTest, RenameCanChangeOnlyTheLetterCase) {
  writeFile("carta.txt", "x");
  // Changing only the letter case is allowed although the names match without regard to case,
  // unlike the refusal in the test above.
  EXPECT_TRUE(run(cmdRenomeia, "\"carta.txt\" \"Carta.TXT\""));
  EXPECT_EQ(readFile("Carta.TXT"), "x");
  EXPECT_FALSE(pathExists("carta.txt"));
  EXPECT_TRUE(run(cmdRenomeia, "\"Carta.TXT\" \"Carta.TXT\""));
  EXPECT_EQ(readFile("Carta.TXT"), "x");
}

TEST_F(FilesTest, ReplicaCopiesInBlocksAndReplaces) {
  std::string bytes;
  // i*7%256 runs through every byte value, and 70001 is odd, so the last block of any power-of-two
  // size is partial.
  for (int i = 0; i < 70001; i++) bytes += static_cast<char>(i * 7 % 256);
  writeFile("fonte.bin", bytes);
  writeFile("copia.bin", std::string(100000, 'x'));
  // The old copy is longer (100000 bytes), so equal contents show the target was emptied, not
  // written over in place.
  EXPECT_TRUE(run(cmdReplica, "\"fonte.bin\" \"copia.bin\""));
  EXPECT_EQ(readFile("copia.bin"), bytes);
  writeFile("vazio", "");
  EXPECT_TRUE(run(cmdReplica, "\"vazio\" \"copia.bin\""));
  EXPECT_EQ(readFile("copia.bin"), "");
  EXPECT_EQ(spoken(), "");
}

TEST_F(FilesTest, ReplicaFailures) {
  writeFile("a.txt", "conteúdo");
  struct Case {
    const char* args;
    bool ok;
  };
  // With & every failure reports success; only the /dev/full failure without & speaks, the others
  // fail quietly.
  const Case cases[] = {
      {"\"falta.txt\" \"b.txt\"", false},
      {"\"falta.txt\" \"b.txt\" &", true},
      {"\"a.txt\" \"nada\\b.txt\"", false},
      {"\"a.txt\" \"nada\\b.txt\" &", true},
      {"\"a.txt\" \"A.TXT\"", false},  // onto itself: refused, not emptied
      {"\"a.txt\" \"./a.txt\" &", true},
      {"\"a.txt\"", false},
      {"\"a.txt\" \"b.txt\" lixo", false},
      {"\"a.txt\" \"/dev/full\"", false},
      {"\"a.txt\" \"/dev/full\" &", true},
  };
  for (const Case& c : cases) EXPECT_EQ(run(cmdReplica, c.args), c.ok) << c.args;
  EXPECT_EQ(readFile("a.txt"), "conteúdo");
  // No case created b.txt, not even the missing-source one.
  EXPECT_FALSE(pathExists("b.txt"));
  EXPECT_EQ(spoken(), "speak Erro na escrita de arquivo /dev/full\n");
}

TEST_F(FilesTest, TamarqGivesTheSizeOrMinusOne) {
  writeFile("cinco.txt", "12345");
  writeFile("vazio.txt", "");
  mkdir("pasta", 0777);
  // A missing file, a folder and an empty name all give -1; a word after the variable is ignored.
  const std::pair<const char*, const char*> cases[] = {
      {"\"cinco.txt\" $t", "5"}, {"\"CINCO.TXT\" $t lixo", "5"}, {"\"vazio.txt\" $t", "0"},
      {"\"falta.txt\" $t", "-1"}, {"\"pasta\" $t", "-1"}, {"\"\" $t", "-1"}};
  for (const auto& [args, size] : cases) {
    interp.statusCode = 0;
    EXPECT_TRUE(run(cmdTamarq, args)) << args;
    EXPECT_EQ(var("$t"), size) << args;
    // Asking for a size never sets the status code, even when the answer is -1.
    EXPECT_EQ(interp.statusCode, 0) << args;
  }
  // Without a variable, or with a quoted text in its place, TAMARQ fails.
  EXPECT_FALSE(run(cmdTamarq, "\"cinco.txt\""));
  EXPECT_FALSE(run(cmdTamarq, "\"cinco.txt\" \"t\""));
}

// ---- Folders ---------------------------------------------------------------

TEST_F(FilesTest, DirCreatesChangesAndRemoves) {
  EXPECT_TRUE(run(cmdDir, "cria \"novo\""));
  // The folder exists, so creating it again fails and speaks; the sub-command word is read without
  // regard to case.
  EXPECT_FALSE(run(cmdDir, "CRIA \"novo\""));
  EXPECT_TRUE(run(cmdDir, "cria \"novo\" &"));
  // "NOVO" finds the folder novo, and currentFolder gives its name as it is on disk.
  EXPECT_TRUE(run(cmdDir, "troca \"NOVO\""));
  EXPECT_EQ(currentFolder(), work + "/novo");
  EXPECT_TRUE(run(cmdDir, "troca \"..\""));
  EXPECT_TRUE(run(cmdDir, "remove \"novo\""));
  EXPECT_FALSE(pathExists("novo"));
  // The three spoken lines come from this failure, the CRIA above and the TROCA below; the & forms
  // stay quiet.
  EXPECT_FALSE(run(cmdDir, "Remove \"novo\""));
  EXPECT_FALSE(run(cmdDir, "troca \"novo\""));
  EXPECT_TRUE(run(cmdDir, "troca \"novo\" &"));
  EXPECT_EQ(currentFolder(), work);
  EXPECT_EQ(spoken(),
            "speak Erro no processamento do diretório novo\n"
            "speak Erro no processamento do diretório novo\n"
            "speak Erro no processamento do diretório novo\n");
}

TEST_F(FilesTest, DirRefusesOtherWordsQuietly) {
  mkdir("cheia", 0777);
  writeFile("cheia/x", "");
  // An unknown word, a missing name, two names and & without a name all fail without speaking.
  EXPECT_FALSE(run(cmdDir, "apaga \"x\""));
  EXPECT_FALSE(run(cmdDir, "cria"));
  EXPECT_FALSE(run(cmdDir, "cria \"a\" \"b\""));
  EXPECT_FALSE(run(cmdDir, "cria &"));
  EXPECT_EQ(spoken(), "");
  // The folder holds x, so removing it fails and x stays.
  EXPECT_FALSE(run(cmdDir, "remove \"cheia\""));  // not empty
  EXPECT_TRUE(pathExists("cheia/x"));
  EXPECT_FALSE(pathExists("a"));
}

// ---- Directory search ------------------------------------------------------

class SearchTest : public FilesTest {
 protected:
  // The names mix letter cases and include a folder named like an mp3, a hidden file, a hidden
  // folder and a file inside sub.
  void SetUp() override {
    FilesTest::SetUp();
    mkdir("sub", 0777);
    mkdir("Pasta.mp3", 0777);
    for (const char* f : {"b.mp3", "A.MP3", "c.txt", "LEIAME", ".oculto.mp3", "sub/x.WAV"}) writeFile(f, "");
    mkdir(".git", 0777);
  }
  // The answers of a search and its PRÓXIMO until the empty text.
  std::vector<std::string> answers(const char* start) {
    std::vector<std::string> got;
    EXPECT_TRUE(run(cmdBusca, start)) << start;
    for (int i = 0; i < 20 && !var("$f").empty(); i++) {
      got.push_back(var("$f"));
      EXPECT_TRUE(run(cmdBusca, i % 2 ? "$f próximo" : "$f PROXIMO"));
    }
    return got;
  }
};

using Names = std::vector<std::string>;

TEST_F(SearchTest, FilesInOrderWithoutHiddenOnesOrFolders) {
  // A.MP3 comes before b.mp3, so the order ignores case; the hidden .oculto.mp3 and the folder
  // Pasta.mp3 are left out.
  EXPECT_EQ(answers("$f \"*.mp3\""), (Names{"A.MP3", "b.mp3"}));
  EXPECT_EQ(answers("$f \"*\""), (Names{"A.MP3", "b.mp3", "c.txt", "LEIAME"}));
  EXPECT_EQ(answers("$f \"*.*\""), (Names{"A.MP3", "b.mp3", "c.txt", "LEIAME"}));
  // A backslash separates the folder, the extension matches without regard to case, and the answer
  // holds the name only.
  EXPECT_EQ(answers("$f \"sub\\*.wav\""), (Names{"x.WAV"}));
  EXPECT_EQ(answers("$f \"*.doc\""), Names{});
  EXPECT_EQ(answers("$f \"nada\\*\""), Names{});
  // A missing folder, or a mask ending at the backslash, gives no answer at all.
  EXPECT_EQ(answers("$f \"sub\\\""), Names{});
}

TEST_F(SearchTest, FolderModeAnswersAnEntryThenFoldersOnly) {
  // "." and ".." are answered though they start with a dot, while .git is not; for "c.*" the
  // single file is answered and no folder follows.
  EXPECT_EQ(answers("$f dir \"*\""), (Names{".", "..", "Pasta.mp3", "sub"}));
  EXPECT_EQ(answers("$f DIR \"*.mp3\""), (Names{"A.MP3", "Pasta.mp3"}));
  EXPECT_EQ(answers("$f dir \"c.*\""), (Names{"c.txt"}));
}

TEST_F(SearchTest, WindowsWildcards) {
  const std::pair<const char*, Names> cases[] = {
      {"?.mp3", {"A.MP3", "b.mp3"}},  {"B.MP?", {"b.mp3"}},        {"c.tx??", {"c.txt"}},
      {"c?.txt", {"c.txt"}},          {"*.", {"LEIAME"}},          {"leiame.*", {"LEIAME"}},
      {"*a*", {"A.MP3", "LEIAME"}},   {"c.t", {}},                 {"?", {}},
      {"**.m*3", {"A.MP3", "b.mp3"}}, {"c.txt", {"c.txt"}},        {"*.mp", {}},
  };
  for (const auto& [mask, names] : cases) {
    std::string start = std::string("$f \"") + mask + "\"";
    EXPECT_EQ(answers(start.c_str()), names) << mask;
  }
}

TEST_F(SearchTest, NamesComeBackAsWindows1252) {
  writeFile("ação.txt", "");
  // The second name is not valid UTF-8, so it is left out of the answers below.
  writeFile("\xff.txt", "");  // not UTF-8: no script could name it
  // The accented mask matches without regard to case, and the name comes back converted, ordered
  // before c.txt.
  EXPECT_EQ(answers("$f \"AÇÃO.*\""), (Names{ansi("ação.txt")}));
  EXPECT_EQ(answers("$f \"*.txt\""), (Names{ansi("ação.txt"), "c.txt"}));
}

TEST_F(SearchTest, EndCurrentFolderAndRefusedForms) {
  ASSERT_TRUE(run(cmdBusca, "$f \"*.mp3\""));
  // After FIM the next request answers the empty text.
  EXPECT_TRUE(run(cmdBusca, "$f fim"));
  EXPECT_TRUE(run(cmdBusca, "$f proximo"));
  EXPECT_EQ(var("$f"), "");
  // DIR without a mask answers the current folder, and DIR FIM does the same.
  EXPECT_TRUE(run(cmdBusca, "$d dir"));
  EXPECT_EQ(var("$d"), work);
  EXPECT_TRUE(run(cmdBusca, "$d dir fim"));
  EXPECT_EQ(var("$d"), work);
  EXPECT_FALSE(run(cmdBusca, "$f"));
  EXPECT_FALSE(run(cmdBusca, "\"x\" \"*\""));
  EXPECT_FALSE(run(cmdBusca, "$f proximo x"));
  EXPECT_FALSE(run(cmdBusca, "$f \"*\" x"));
  // 511 question marks and a star make a 512-character mask, which is accepted; 513 stars are
  // refused, and neither speaks.
  std::string longest = "$f \"" + std::string(511, '?') + "*\"", tooLong = "$f \"" + std::string(513, '*') + "\"";
  EXPECT_TRUE(cmdBusca(longest));
  EXPECT_FALSE(cmdBusca(tooLong));
  EXPECT_EQ(spoken(), "");
}

}  // namespace
