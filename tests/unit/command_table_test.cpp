// The command table's rows against what the dispatcher and the line
// executor make of them: every spelling is distinct and reaches its own row,
// accented spellings are their words with accents, every row has a handler,
// and a line run from a line refuses exactly the block commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "interpreter/command_table.h"
#include "interpreter/dispatch.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "base/codepage.h"

namespace {

// A Windows-1252 capital letter without its accent.
char withoutAccent(unsigned char c) {
  static const std::pair<const char*, char> groups[] = {
      {"ÀÁÂÃÄÅ", 'A'}, {"Ç", 'C'}, {"ÈÉÊË", 'E'}, {"ÌÍÎÏ", 'I'}, {"Ñ", 'N'}, {"ÒÓÔÕÖ", 'O'}, {"ÙÚÛÜ", 'U'}};
  for (const auto& [letters, plain] : groups)
    if (ansi(letters).find(static_cast<char>(c)) != std::string::npos) return plain;
  return static_cast<char>(c);
}

std::vector<std::string> spellingsOf(const CommandRow& row) {
  std::vector<std::string> s = {ansi(row.word)};
  if (row.spelling) s.push_back(ansi(row.spelling));
  return s;
}

// Lets no command run and tells which row the dispatcher reached last.
int reachedRow = -1;
bool recordAndRefuse(int command, std::string_view) {
  reachedRow = command;
  return false;
}

struct RecordingFilter {
  RecordingFilter() {
    setenv("OUVINO_CONSOLE", "headless", 1);
    resetInterpreter();
    setCommandFilter(recordAndRefuse);
  }
  ~RecordingFilter() { setCommandFilter(nullptr); }
  // The row a line reaches, or -1 when it is refused before the dispatcher.
  int rowOf(const std::string& line, bool restricted) {
    reachedRow = -1;
    EXPECT_FALSE(executeLine(line, restricted)) << line;
    return reachedRow;
  }
};

TEST(CommandTable, SpellingsAreDistinctUpperCaseAndAccentedFormsOfTheirWord) {
  std::set<std::string> seen;
  for (const CommandRow& row : commandRows()) {
    SCOPED_TRACE(row.word);
    EXPECT_NE(row.handler, nullptr);
    std::string word = ansi(row.word);
    ASSERT_FALSE(word.empty());
    for (unsigned char c : word) EXPECT_TRUE((c >= 'A' && c <= 'Z') || isDigit(c)) << word;
    for (const std::string& s : spellingsOf(row)) EXPECT_TRUE(seen.insert(s).second) << "twice: " << s;
    if (!row.spelling) continue;
    std::string accented = ansi(row.spelling), folded;
    EXPECT_EQ(upperAnsi(accented), accented);
    EXPECT_NE(accented, word);
    for (unsigned char c : accented) folded += withoutAccent(c);
    EXPECT_EQ(folded, word);
  }
}

// As a script writes them, in capitals and in small letters.
TEST(CommandTable, EverySpellingReachesItsOwnRow) {
  RecordingFilter filter;
  for (int i = 0; i < static_cast<int>(commandRows().size()); i++)
    for (const std::string& s : spellingsOf(commandRows()[i])) {
      EXPECT_EQ(filter.rowOf(s + " x", false), i) << s;
      EXPECT_EQ(filter.rowOf(ansiLowerCase(s) + " x", false), i) << s;
    }
  EXPECT_EQ(filter.rowOf("ESCREVER x", false), -1);
}

// A one-line SE or CMD refuses the words of block commands as split (a-z
// upper-cased), before the dispatcher: a small "senão" is not caught there.
TEST(CommandTable, ALineRunFromALineRefusesExactlyTheBlockCommands) {
  RecordingFilter filter;
  std::set<std::string> refused;
  for (const CommandRow& row : commandRows())
    for (const std::string& s : spellingsOf(row))
      if (filter.rowOf(s + " x", true) < 0) refused.insert(s);
  EXPECT_EQ(refused, (std::set<std::string>{"REPETE", "ENQUANTO", "SENAO", ansi("SENÃO"), "FIM"}));
  int senao = commandIndex("SENAO");
  EXPECT_EQ(filter.rowOf("fim se", true), -1);
  EXPECT_EQ(filter.rowOf(ansi("senÃo"), true), -1);
  EXPECT_EQ(filter.rowOf(ansi("senão"), true), senao);
  EXPECT_EQ(filter.rowOf(ansi("SENÃO"), false), senao);
}

}  // namespace
