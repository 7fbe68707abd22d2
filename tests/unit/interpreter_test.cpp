// The interpreter run in-process: scripts are stored and run, and the
// variables, the outcome and the failing line are checked directly.
#include <gtest/gtest.h>

#include <cstdlib>

#include "interpreter/control.h"
#include "interpreter/store.h"
#include "base/text.h"
#include "interpreter/values.h"
#include "speech/speech.h"

namespace {

struct RunResult {
  bool error;
  int line;
};

// Runs lines (Windows-1252 already) from an empty interpreter, or (keep)
// with the variables and lists the last run left.
RunResult runStored(const std::vector<std::string>& lines, bool keep = false) {
  // The console variable is set to headless before every run, so each test sees the same setting
  // whatever order the tests run in.
  setenv("OUVINO_CONSOLE", "headless", 1);
  if (!keep) resetInterpreter();
  int n = 0;
  for (const std::string& l : lines) storeLine(l, ++n);
  // The labels test shows that a finished run leaves no stored lines, so every call stores its
  // whole script afresh.
  RunOutcome o = runScript();
  return {o.error, o.line};
}

// The same for lines written in UTF-8 in the test.
RunResult runLines(const std::vector<const char*>& lines) {
  std::vector<std::string> ansiLines;
  // ansi turns each UTF-8 literal into one byte per letter, so for example "ação" has a tamanho of
  // 4, not 6.
  for (const char* l : lines) ansiLines.push_back(ansi(l));
  return runStored(ansiLines);
}

// Returns the text held by a variable, reading the name the same way a script line would.
std::string var(const char* name) {
  std::string_view t = name;
  int slot = 0;
  // If the name cannot be read, the failure is reported with the name, slot stays 0, and
  // variable(0) is returned.
  EXPECT_TRUE(readVariable(t, slot)) << name;
  return variable(slot);
}

// One script, the variable it leaves and whether the run failed.
struct ValueCase {
  std::vector<const char*> lines;
  const char* variable;
  const char* expected;  // UTF-8
  bool error;
};

// gtest calls PrintTo to show a parameter in failure messages; the script lines are joined with "
// / " so each case can be told apart.
void PrintTo(const ValueCase& c, std::ostream* os) {
  for (const char* l : c.lines) *os << l << " / ";
}

class ValueTest : public testing::TestWithParam<ValueCase> {};

// Both the error flag and the variable are checked even when the run fails. This pins what the
// failing line left behind, e.g. "seja $a 12 34" fails but still leaves "12".
TEST_P(ValueTest, LeavesValue) {
  const ValueCase& c = GetParam();
  EXPECT_EQ(runLines(c.lines).error, c.error);
  EXPECT_EQ(var(c.variable), ansi(c.expected));
}

// Worked results these cases pin: "ab""c" stores one quote; (2+3*4) is 14; (-7/2) is -3,
// truncating toward zero; 2147483647+1 wraps to -2147483648, while (-2147483648)/-1 is an error;
// "$1F"+1 and "x10"*2 both give 32, so those texts are read as hexadecimal 31 and 16; chr "#321"
// gives A since 321-256 is 65; a name that ends partway through a word ("seja ab 1") is an error.
INSTANTIATE_TEST_SUITE_P(Seja, ValueTest, testing::Values(
    ValueCase{{"seja $a \"ab\"\"c\""}, "$a", "ab\"c", false},
    ValueCase{{"seja $a \"abc"}, "$a", "abc", false},
    ValueCase{{"seja x = 5"}, "x", "5", false},
    ValueCase{{"seja x 5"}, "x", "5", false},
    ValueCase{{"seja x"}, "x", "", true},
    ValueCase{{"seja x ="}, "x", "", true},
    ValueCase{{"seja $t (2+3*4)"}, "$t", "14", false},
    ValueCase{{"seja $t (-2*3)"}, "$t", "-6", false},
    ValueCase{{"seja $t (7/2)"}, "$t", "3", false},
    ValueCase{{"seja $t (-7/2)"}, "$t", "-3", false},
    ValueCase{{"seja $t (2*)"}, "$t", "2", false},
    ValueCase{{"seja $t (2++3)"}, "$t", "", true},
    ValueCase{{"seja $t (1/0)"}, "$t", "", true},
    ValueCase{{"seja $t ($n+1)"}, "$t", "", true},
    ValueCase{{"seja $n \"$1F\"", "seja $t ($n+1)"}, "$t", "32", false},
    ValueCase{{"seja $n \"x10\"", "seja $t ($n*2)"}, "$t", "32", false},
    ValueCase{{"seja $t (-2147483647-1)", "seja $u ($t/-1)"}, "$u", "", true},
    ValueCase{{"seja $t (2147483647+1)"}, "$t", "-2147483648", false},
    ValueCase{{"seja $t ((1+2)*(3+4))"}, "$t", "21", false},
    ValueCase{{"seja $t (1+2"}, "$t", "", true},
    ValueCase{{"seja $a 12 34"}, "$a", "12", true},
    ValueCase{{"seja $a -12x"}, "$a", "-12", true},
    ValueCase{{"seja $a 007"}, "$a", "007", false},
    ValueCase{{"seja $a -"}, "$a", "-", false},
    ValueCase{{"seja $p palavra 2 \"um  dois tres\""}, "$p", "dois", false},
    ValueCase{{"seja $p palavra 5 \"um dois\""}, "$p", "", false},
    ValueCase{{"seja $p palavra 0 \"um dois\""}, "$p", "", true},
    ValueCase{{"seja $c chr \"#65\""}, "$c", "A", false},
    ValueCase{{"seja $c chr \"100#65\""}, "$c", "A", false},
    ValueCase{{"seja $c chr \"200#65\""}, "$c", "", false},
    ValueCase{{"seja $c chr \"#0#59\""}, "$c", "", false},
    ValueCase{{"seja $c chr \"#321\""}, "$c", "A", false},
    ValueCase{{"seja $c asc \"A\""}, "$c", "#65", false},
    ValueCase{{"seja $c asc \"AB\""}, "$c", "", false},
    ValueCase{{"seja $x tamanho \"\""}, "$x", "0", false},
    ValueCase{{"seja $x tamanho \"ação\""}, "$x", "4", false},
    ValueCase{{"seja $x maiusc \"ação x\""}, "$x", "AÇÃO X", false},
    ValueCase{{"seja $x trim \"  a b \""}, "$x", "a b", false},
    ValueCase{{"seja $x pos \"cd\" \"abcdcd\""}, "$x", "3", false},
    ValueCase{{"seja $x pos \"\" \"abc\""}, "$x", "0", false},
    ValueCase{{"seja $x crlf"}, "$x", "\r\n", false},
    ValueCase{{"seja $x tamanho"}, "$x", "", true},
    ValueCase{{"seja $x rand 1"}, "$x", "0", false},
    ValueCase{{"seja $x rand lixo"}, "$x", "", true},
    ValueCase{{"seja a \"x\"", "seja b a"}, "b", "x", false},
    ValueCase{{"seja ab 1"}, "a", "", true},
    ValueCase{{"seja $a_1 \"u\"", "seja $A_1 $a_1\"v\""}, "$a_1", "u", true}));

// Worked results: soma changes the digits at the end of a text ("volta9"+1 is "volta10", "a-5"+2
// is "a-3"); a text with no trailing digits gets the number appended ("x"+1 is "x1"); "007" plus 1
// twice gives "9"; an unset variable counts from empty under soma but fails under subtrai; a stray
// word after soma is ignored, but after multiplica or concatena it fails and the variable is left
// unchanged; 65536*65536 wraps to 0.
INSTANTIATE_TEST_SUITE_P(Arithmetic, ValueTest, testing::Values(
    ValueCase{{"soma $c 1"}, "$c", "1", false},
    ValueCase{{"seja $c \"volta9\"", "soma $c 1"}, "$c", "volta10", false},
    ValueCase{{"seja $c \"abc12\"", "soma $c 3"}, "$c", "abc15", false},
    ValueCase{{"seja $c \"a-5\"", "soma $c 2"}, "$c", "a-3", false},
    ValueCase{{"seja $c \"x\"", "soma $c 1"}, "$c", "x1", false},
    ValueCase{{"soma $c lixo"}, "$c", "", true},
    ValueCase{{"subtrai $c 1"}, "$c", "", true},
    ValueCase{{"soma $c 5", "concatena $c \"x\""}, "$c", "5x", false},
    ValueCase{{"soma $c 123", "seja $l tamanho $c"}, "$l", "3", false},
    ValueCase{{"soma $c 5", "seja $t ($c*2)"}, "$t", "10", false},
    ValueCase{{"seja $c \"007\"", "soma $c 1", "soma $c 1"}, "$c", "9", false},
    ValueCase{{"seja $c \"-0\"", "soma $c 1"}, "$c", "1", false},
    ValueCase{{"soma $c 2147483647", "soma $c 1"}, "$c", "-2147483648", false},
    ValueCase{{"soma $c 5", "soma $c 1 lixo"}, "$c", "6", false},
    ValueCase{{"repete i 2", "concatena i \"x\"", "fim repete"}, "i", "1x", true},
    ValueCase{{"repete i 2147483647", "seja i 2147483647", "fim repete"}, "i", "2147483648", false},
    ValueCase{{"repete i 4", "se i > 1 soma $a 1", "se i > 2 soma $a 9", "fim repete"}, "$a", "21", false},
    ValueCase{{"seja $x \"-7\"", "divide $x 2"}, "$x", "-3", false},
    ValueCase{{"seja $x 7", "divide $x 0"}, "$x", "7", true},
    ValueCase{{"seja $x 7", "multiplica $x 2 lixo"}, "$x", "14", true},
    ValueCase{{"seja $x 10", "subtrai $x 15"}, "$x", "-5", false},
    ValueCase{{"seja $x (-2147483647-1)", "divide $x -1"}, "$x", "-2147483648", true},
    ValueCase{{"seja $x 65536", "multiplica $x 65536"}, "$x", "0", false},
    ValueCase{{"seja $x \"ab\"", "concatena $x \"cd\""}, "$x", "abcd", false},
    ValueCase{{"seja $x \"ab\"", "concatena $x \"cd\" lixo"}, "$x", "ab", true},
    ValueCase{{"seja $s \"abcdef\"", "copia $d $s 2 4"}, "$d", "bcd", false},
    ValueCase{{"seja $s \"abcdef\"", "copia $d $s 0 2"}, "$d", "abc", false},
    ValueCase{{"seja $s \"abcdef\"", "copia $d $s 5 100"}, "$d", "ef", false},
    ValueCase{{"seja $s \"abcdef\"", "copia $d $s 7 9"}, "$d", "", false},
    ValueCase{{"seja $s \"abcdef\"", "copia $s $s 2 3"}, "$s", "bc", false},
    ValueCase{{"seja $s \"abcdef\"", "copia $d $s \" 2 \" 3"}, "$d", "bc", false},
    ValueCase{{"seja $s \"abcdef\"", "deleta $s 0 2"}, "$s", "abcdef", false},
    ValueCase{{"seja $s \"abcdef\"", "deleta $s 5 100"}, "$s", "abcd", false},
    ValueCase{{"seja $s \"abcdef\"", "deleta $s 2 2"}, "$s", "adef", false},
    ValueCase{{"seja $s \"banana\"", "substitui $s \"a\" \"aa\""}, "$s", "baanaanaa", false},
    ValueCase{{"seja $s \"ab\"", "substitui $s \"\" \"-\""}, "$s", "-a-b-", false},
    ValueCase{{"seja $s \"aab\"", "substitui $s \"ab\" \"b\""}, "$s", "b", false},
    ValueCase{{"seja $s \"xabab\"", "substitui $s \"ab\" \"\""}, "$s", "x", false},
    ValueCase{{"seja $s \"abc\"", "substitui $s \"abcd\" \"z\""}, "$s", "abc", false}));

// Worked results: "repete i 3" leaves i at 4 and "repete i 0" skips the body and leaves 1; "fim
// se" with two spaces still closes the block, while the case "fim se * comentário" expects the
// following line to be skipped; labels match without regard to case, also when named through a
// variable; an indented "@b" is not a label; of two equal labels the first is reached; chama
// continues after the call once retorna runs; "termina" stops the run without an error.
INSTANTIATE_TEST_SUITE_P(Control, ValueTest, testing::Values(
    ValueCase{{"repete i 3", "soma $n 1", "fim repete"}, "$n", "3", false},
    ValueCase{{"repete i 3", "fim repete"}, "i", "4", false},
    ValueCase{{"repete i 0", "seja $n 1", "fim repete", "seja $m 2"}, "$n", "", false},
    ValueCase{{"repete i 0", "fim repete"}, "i", "1", false},
    ValueCase{{"fim repete"}, "i", "", true},
    ValueCase{{"seja i \"x\"", "fim repete", "repete i 2"}, "i", "x", true},
    ValueCase{{"seja i 0", "enquanto i < 5", "soma i 1", "fim enquanto"}, "i", "5", false},
    ValueCase{{"enquanto 1 = 2", "seja $x 1", "fim enquanto", "seja $y 2"}, "$y", "2", false},
    ValueCase{{"enquanto 1 = 2", "seja $x 1", "fim enquanto"}, "$x", "", false},
    ValueCase{{"fim enquanto"}, "$x", "", true},
    ValueCase{{"repete i 2", "seja j 0", "enquanto j < 3", "soma j 1", "soma $n 1", "fim enquanto", "fim repete"},
              "$n", "6", false},
    ValueCase{{"se 1 = 1", "seja $a 1", "senão", "seja $a 2", "fim se"}, "$a", "1", false},
    ValueCase{{"se 1 = 2", "seja $a 1", "senão", "seja $a 2", "fim se"}, "$a", "2", false},
    ValueCase{{"se 1 = 2", "se 1 = 1", "seja $a 1", "fim se", "seja $a 3", "fim se", "soma $a 5"}, "$a", "5", false},
    ValueCase{{"se 1 = 2", "se 1 = 1 seja $b 1", "seja $a 3", "fim se", "soma $a 5"}, "$a", "5", false},
    ValueCase{{"se 1 = 2", "seja $a 1", "fim  se", "seja $b 2"}, "$b", "2", false},
    ValueCase{{"se 1 = 2", "seja $a 1", "fim se * comentário", "seja $a 2"}, "$a", "", false},
    ValueCase{{"se 1 = 1 seja $a 7"}, "$a", "7", false},
    ValueCase{{"se 1 = 2 seja $a 7"}, "$a", "", false},
    ValueCase{{"se 1 = 1 fim se"}, "$a", "", true},
    ValueCase{{"se 1 = 1 repete i 3"}, "i", "", true},
    ValueCase{{"desvia @b", "seja $a 1", "@b", "seja $c 2"}, "$a", "", false},
    ValueCase{{"seja $l \"b\"", "desvia $l", "seja $a 1", "@B", "seja $c 2"}, "$c", "2", false},
    ValueCase{{"desvia @b", "seja $a 1", "   @b", "seja $c 2"}, "$c", "", true},
    ValueCase{{"desvia @b", "@b", "seja $a 1", "termina", "@b", "seja $a 2"}, "$a", "1", false},
    ValueCase{{"desvia \"b \"", "@b", "seja $a 1", "termina", "@b ", "seja $a 2"}, "$a", "2", false},
    ValueCase{{"chama @s", "concatena $a \"r\"", "termina", "@s", "seja $a \"s\"", "retorna"}, "$a", "sr", false},
    ValueCase{{"retorna 1"}, "$a", "", true},
    ValueCase{{"senão 1"}, "$a", "", true},
    ValueCase{{"fim"}, "$a", "", true},
    ValueCase{{"fim qualquer", "seja $a 1"}, "$a", "1", false},
    ValueCase{{"termina", "seja $a 1"}, "$a", "", false}));

// Conditions read from a text: [readable, value].
struct ConditionCase {
  // The condition text in UTF-8; it goes through ansi before it is evaluated.
  const char* text;
  // Whether evalCondition could read the text at all; value is compared only when this is true.
  bool readable;
  bool value;
};

class ConditionTest : public testing::TestWithParam<ConditionCase> {};

TEST_P(ConditionTest, Evaluates) {
  const ConditionCase& c = GetParam();
  setenv("OUVINO_CONSOLE", "headless", 1);
  // The reset leaves every variable empty, so "$x" in the cases below reads as the empty text.
  resetInterpreter();
  std::string text = ansi(c.text);
  std::string_view v = text;
  // The whole view is passed, so anything left unread after the condition goes unchecked here.
  Condition r = evalCondition(v);
  EXPECT_EQ(r.readable, c.readable) << c.text;
  if (c.readable) {
    EXPECT_EQ(r.value, c.value) << c.text;
  }
}

// Worked results: "=" ignores case, accented letters included, while "==" does not; two numbers
// compare as numbers ("9 < 10" is true), but "9a" against "10" compares as text and is false; the
// empty text is below 0 yet not equal to it; "*=*" tests for containment, "*=" for an ending and
// "=*" for a beginning, and an empty pattern is false for each; "não", "NÃO" and "nao" all negate;
// text order follows Windows-1252 bytes, so é sorts after z.
INSTANTIATE_TEST_SUITE_P(Conditions, ConditionTest, testing::Values(
    ConditionCase{"\"abc\" = \"ABC\"", true, true},
    ConditionCase{"\"abc\" == \"ABC\"", true, false},
    ConditionCase{"9 < 10", true, true},
    ConditionCase{"\"9a\" < \"10\"", true, false},
    ConditionCase{"-5 < 3", true, true},
    ConditionCase{"-5 < -3", true, false},
    ConditionCase{"$x = 0", true, false},
    ConditionCase{"$x = \"\"", true, true},
    ConditionCase{"$x < 0", true, true},
    ConditionCase{"\"c:\\a.mp3\" *=* \":\\\"", true, true},
    ConditionCase{"não \"c:\\a.mp3\" *=* \":\\\"", true, false},
    ConditionCase{"NÃO \"a.mp3\" *=* \":\\\"", true, true},
    ConditionCase{"nao\"a\" = \"a\"", true, false},
    ConditionCase{"\"abab\" *= \"ab\"", true, false},
    ConditionCase{"\"abcab\" *= \"cab\"", true, true},
    ConditionCase{"\"abc\" =* \"ab\"", true, true},
    ConditionCase{"\"abc\" =* \"\"", true, false},
    ConditionCase{"\"abc\" *=* \"\"", true, false},
    ConditionCase{"\"ção\" = \"ÇÃO\"", true, true},
    ConditionCase{"10 >= 10", true, true},
    ConditionCase{"10 <= 9", true, false},
    ConditionCase{"\"a\" <> \"b\"", true, true},
    ConditionCase{"12345678901234567890 > 9", true, true},
    ConditionCase{"\"\" < 0", true, true},
    ConditionCase{"007 = 7", true, true},
    ConditionCase{"000 = 0", true, true},
    ConditionCase{"100000000000000000000 > 99999999999999999999", true, true},
    ConditionCase{"1234567890123456789012 = 234567890123456789012", true, true},
    ConditionCase{"\"b\" > \"ab\"", true, true},
    ConditionCase{"\"ab\" < \"abc\"", true, true},
    ConditionCase{"\"é\" > \"z\"", true, true},
    ConditionCase{"x em [cores]", false, false},
    ConditionCase{"", false, false},
    ConditionCase{"não", false, false},
    ConditionCase{"1", false, false},
    ConditionCase{"1 ?", false, false},
    ConditionCase{"1 =", false, false},
    ConditionCase{"( = 1", false, false}));

// A variable that SOMA or REPETE made a number keeps the number beside its
// text; a condition on it must hold exactly when the same test holds with
// the number written in the line.
TEST(Counters, ConditionsAgreeWithTheWrittenNumber) {
  // Each test is appended after the counter's name and after the written number. The texts are
  // chosen to cover zeros, long numbers, negative numbers, text operands and a variable operand
  // ($d, which is set to 7 in both runs).
  const char* tests[] = {"= 7", "< 10", "> 0010", ">= 123456789012345678901", "<> 7", "== 07", "== 7",
                         "=* 1", "*= 7", "*=* 4", "< \"9a\"", "> \"\"", "< -3", "= $d", "<= 000"};
  const char* values[] = {"0", "7", "17", "-5", "2147483647", "-2147483648", "1234"};
  for (const char* v : values) {
    for (const char* t : tests) {
      std::string onCounter = std::string("se $c ") + t + " seja $r 1";
      std::string onNumber = std::string("se ") + v + " " + t + " seja $r 1";
      // Each of the two runs starts from a reset, so $r comes only from the condition on that
      // run's line. The first run makes $c a counter by adding v to 0.
      ASSERT_FALSE(runStored({"seja $d 7", "seja $c 0", std::string("soma $c ") + v, onCounter}).error);
      std::string counted = var("$r");
      // The same condition is written with the literal number; $r must match the counter run's
      // result, either "1" or empty.
      ASSERT_FALSE(runStored({"seja $d 7", onNumber}).error);
      EXPECT_EQ(counted, var("$r")) << v << " " << t;
    }
  }
}

// The arguments read lately are kept by their text; a name's slot changes
// when the variables are reset, and so must what was kept with it.
TEST(Counters, KeptArgumentsFollowTheNamesAfterAReset) {
  // Two soma calls on $x in one run, so the second one reuses what was kept for the argument.
  ASSERT_FALSE(runStored({"soma $x 1", "soma $x 1"}).error);
  ASSERT_EQ(var("$x"), "2");
  // After the reset, $y is entered first and takes the slot $x had before. $x therefore has to
  // start again at 1, and $y must stay 5.
  ASSERT_FALSE(runStored({"seja $y 5", "soma $x 1"}).error);
  EXPECT_EQ(var("$y"), "5");
  EXPECT_EQ(var("$x"), "1");
}

TEST(Lists, CreateFillReadDelete) {
  // Item indices count from 0, so "item 1" is the second item. Both "deleta" and "em" ignore case:
  // "X" removes "x", and "Y" is found in the list.
  RunResult r = runLines({"lista [a] cria", "lista [a] adiciona \"x\"", "lista [a] adiciona \"y\"",
                    "lista [a] item 1 $v", "lista [a] tamanho $n", "lista [a] deleta \"X\"",
                    "lista [a] item 0 $w", "seja x \"Y\"", "se x em [a] seja $e 1",
                        "se não x em [a] seja $f 1"});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(var("$v"), "y");
  EXPECT_EQ(var("$n"), "2");
  EXPECT_EQ(var("$w"), "y");
  EXPECT_EQ(var("$e"), "1");
  EXPECT_EQ(var("$f"), "");
}

// Removing from the front, the middle and the back leaves the rest in order;
// of two equal items the first goes.
TEST(Lists, DeletaKeepsTheOthersInOrder) {
  // Six items go in and a, the first B and e are removed, leaving c b d in order. The f added
  // afterwards becomes item 3.
  RunResult r = runLines({"lista [a] cria", "lista [a] adiciona \"a\"", "lista [a] adiciona \"b\"",
                          "lista [a] adiciona \"c\"", "lista [a] adiciona \"b\"", "lista [a] adiciona \"d\"",
                          "lista [a] adiciona \"e\"", "lista [a] deleta \"a\"", "lista [a] deleta \"B\"",
                          "lista [a] deleta \"e\"", "lista [a] item 0 $p", "lista [a] item 1 $q",
                          "lista [a] item 2 $r", "lista [a] tamanho $n", "lista [a] adiciona \"f\"",
                          "lista [a] item 3 $s"});
  EXPECT_FALSE(r.error);
  // Joined in order, the four items read "cbdf", which checks the order and the appended item in
  // one comparison.
  EXPECT_EQ(var("$p") + var("$q") + var("$r") + var("$s"), "cbdf");
  EXPECT_EQ(var("$n"), "3");
}

TEST(Lists, Failures) {
  // Each script fails only on its last line. List names keep their case, so [A] is not the [a]
  // that was created.
  const std::vector<std::vector<const char*>> failing = {
      {"lista [a] cria", "lista [a] item 2 $v"},
      {"lista [a] cria", "lista [A] tamanho $n"},
      {"lista [a] criar"},
      {"lista [a] apaga"},
      {"lista [a] cria", "lista [a] deleta \"z\""},
      {"lista [a] cria", "lista [a] junta 1"},
      {"lista [] cria"}};
  for (const auto& lines : failing) {
    RunResult r = runLines(lines);
    // Every earlier line must run without error, so the reported line must be the last one.
    EXPECT_TRUE(r.error) << lines.back();
    EXPECT_EQ(r.line, static_cast<int>(lines.size())) << lines.back();
  }
}

TEST(Lists, TwentyAtMostAndSlotsReused) {
  std::vector<std::string> creates;
  for (int i = 1; i <= 21; i++) creates.push_back("lista [l" + std::to_string(i) + "] cria");
  RunResult r = runStored(creates);
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.line, 21);
  // keep is true, so the 20 lists stay. Removing [l7] must free a slot that [novo] can then use.
  r = runStored({"lista [l7] apaga", "lista [novo] cria", "lista [novo] adiciona 1", "lista [novo] tamanho $n"},
                true);
  EXPECT_FALSE(r.error);
  EXPECT_EQ(var("$n"), "1");
}

TEST(Keywords, ClockAndParameterValues) {
  RunResult r = runLines({"seja $h hora", "seja $d data", "seja $w dia", "seja $t tempo", "seja $p params"});
  EXPECT_FALSE(r.error);
  // The patterns check only the shape, two-digit fields with colons or slashes, because the clock
  // value cannot be known beforehand.
  EXPECT_TRUE(testing::internal::RE::FullMatch(var("$h"), "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")) << var("$h");
  EXPECT_TRUE(testing::internal::RE::FullMatch(var("$d"), "[0-3][0-9]/[01][0-9]/[0-9]+")) << var("$d");
  const std::vector<std::string> days = {"Domingo", "Segunda", ansi("Terça"), "Quarta", "Quinta", "Sexta",
                                         ansi("Sábado")};
  EXPECT_NE(std::find(days.begin(), days.end(), var("$w")), days.end()) << var("$w");
  int32_t t;
  // tempo must read as a whole number from 0 to 999.
  EXPECT_TRUE(textToInt(var("$t"), t));
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 1000);
  // params gives "0" in this in-process run.
  EXPECT_EQ(var("$p"), "0");
}

TEST(Variables, The102ndNameFailsWithoutSharingASlot) {
  std::vector<std::string> lines;
  // Each of the 101 variables $v1 to $v101 is given its own number, so a shared slot would show up
  // as a wrong value.
  for (int i = 1; i <= 101; i++) lines.push_back("seja $v" + std::to_string(i) + " " + std::to_string(i));
  lines.push_back("seja $extra 999");
  RunResult r = runStored(lines);
  EXPECT_TRUE(r.error);
  // The 102nd name fails on its own line, while the first and last of the 101 keep their values.
  // The count stays at 101, so the name that failed took no slot.
  EXPECT_EQ(r.line, 102);
  EXPECT_EQ(var("$v1"), "1");
  EXPECT_EQ(var("$v101"), "101");
  EXPECT_EQ(namedVariableCount(), 101);
}

TEST(Variables, NamesEnteredWhenOnlyRead) {
  // $b is only read on the first line, yet it is entered there. The count is therefore 2, and $a
  // holds the empty text $b had at that moment.
  RunResult r = runLines({"seja $a $b", "seja $b 2"});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(namedVariableCount(), 2);
  EXPECT_EQ(var("$a"), "");
}

TEST(Calls, TwentyDeepThenTheTwentyFirstFails) {
  RunResult r = runLines({"repete i 21", "chama @s", "@s", "fim repete"});
  EXPECT_TRUE(r.error);
  EXPECT_EQ(r.line, 2);
  EXPECT_EQ(var("i"), "21");
}

TEST(Store, RefusesLinesOutsideTheStore) {
  EXPECT_FALSE(storeLine("x", 0));
  EXPECT_FALSE(storeLine("x", kMaxScriptLines + 1));
  EXPECT_TRUE(storeLine("x", kMaxScriptLines));
  resetInterpreter();
}

// The label a jump reaches, found the plain way: the first of lines
// 1..lineCount that starts with "@" and whose rest equals the name, both
// upper-cased.  0: none.
int labelByScan(const std::string& name) {
  // The names are compared exactly after upper-casing, with no trimming, so "@rastro  " matches
  // only "rastro  " with its two spaces.
  for (int n = 1; n <= interp.lineCount; n++) {
    const std::string& line = scriptLine(n);
    if (!line.empty() && line[0] == '@' && upperAnsi(line.substr(1)) == upperAnsi(name)) return n;
  }
  return 0;
}

// A store that changes between jumps: store (line > 0) or look up (line 0);
// every look-up must give what the scan gives and what the case expects.
struct LabelStep {
  // The line number to store the text at; 0 marks a look-up step instead.
  int store;
  const char* text;  // UTF-8; the line stored or the name looked up
  int expected;      // look-ups: the label's line, 0 when not found
};

TEST(Labels, LookupsMatchTheScanWhileTheStoreChanges) {
  // A step with store 0 is a look-up, and its expected value is checked twice: against the table
  // and against labelByScan on the store as it is at that step.
  const LabelStep steps[] = {
      {1, "repete i 3", 0}, {2, "@Fim", 0}, {3, "   @recuado", 0}, {4, "@fim", 0},
      {5, "@Ação", 0}, {6, "@rastro  ", 0}, {7, "@", 0},
      {0, "fim", 2}, {0, "FIM", 2}, {0, "recuado", 0}, {0, "AÇÃO", 5}, {0, "ação", 5},
      {0, "rastro", 0}, {0, "rastro  ", 6}, {0, "", 7}, {0, "depois", 0},
      {8, "@depois", 0}, {0, "depois", 8},          // stored after the first jump
      {2, "escreve \"x\"", 0}, {0, "fim", 0},     // line 2 replaced: the count is 2 now
      {4, "@fim", 0}, {0, "fim", 4}, {0, "depois", 0},  // line 3 kept, line 8 past the count
      {3, "@FIM", 0}, {0, "fim", 3},              // a line that becomes a label
      {3, "* @fim", 0}, {0, "fim", 0},            // and stops being one
      {1, "@fim", 0}, {0, "fim", 1},
  };
  resetInterpreter();
  for (const LabelStep& s : steps) {
    std::string text = ansi(s.text);
    if (s.store > 0) {
      ASSERT_TRUE(storeLine(text, s.store));
      continue;
    }
    // programCounter is set to -1 before each look-up. A found label has to overwrite it, and a
    // miss has to leave it at -1.
    interp.programCounter = -1;
    bool found = findLabel(text);
    int reached = found ? interp.programCounter : 0;
    EXPECT_EQ(reached, s.expected) << s.text;
    EXPECT_EQ(reached, labelByScan(text)) << s.text;
    if (!found) {
      EXPECT_EQ(interp.programCounter, -1) << s.text;
    }
  }
  runScript();  // a finished run leaves no lines: no label is found
  EXPECT_FALSE(findLabel("fim"));
}

// Loop ends and headers found in one script are not reused for the next one
// stored over it with as many lines: each pair's second script would run
// differently from the first one's answers.
TEST(Store, LoopScansFollowTheLinesStoredSinceTheLastRun) {
  // Each pair of scripts has the same number of lines, but the loop ends and headers sit in
  // different places. If the first script's loop positions were reused, the second script would
  // give a different $a.
  const std::vector<std::pair<std::vector<const char*>, const char*>> runs = {
      {{"repete i 0", "fim repete", "seja $a 1", "seja $b 1"}, "1"},
      {{"repete i 0", "seja $a 1", "fim repete", "seja $b 1"}, ""},
      {{"seja $n 0", "repete i 2", "soma $a 1", "fim repete"}, "2"},
      {{"repete i 3", "soma $a 1", "soma $a 1", "fim repete"}, "6"},
  };
  for (const auto& [lines, a] : runs) {
    // runLines resets first, so $a counts only what this script did.
    EXPECT_FALSE(runLines(lines).error) << lines[1];
    EXPECT_EQ(var("$a"), a) << lines[1];
  }
}

// A line stored again over one that has run is split again: its command
// word is the new one's, and so is its argument text.
TEST(Store, ALineStoredAgainRunsAsStored) {
  EXPECT_FALSE(runStored({"seja $a 1", "* x"}).error);
  // keep is true, so $a holds 1 when soma runs, which gives 6.
  EXPECT_FALSE(runStored({"soma $a 5", "* x"}, true).error);
  EXPECT_EQ(var("$a"), "6");
  EXPECT_TRUE(runStored({"soma $a 10", "comando"}, true).error);  // the second line is no command
  EXPECT_EQ(var("$a"), "16");
}

// Hostile lines end the run one way or the other, never with a crash or a hang.
TEST(Robustness, HostileLines) {
  // Every byte from 0 to 255 except the quote is included, 255 bytes in all. The case expects all
  // of them, the zero byte among them, to end up in $a.
  std::string controls = "seja $a \"";
  for (int c = 0; c < 256; c++)
    if (c != '"') controls.push_back(static_cast<char>(c));
  // Each case gives a line and whether it fails, plus the length of $a after the run. $a's length
  // is checked because the huge values are too big to compare.
  const struct {
    std::string line;
    bool error;
    size_t length;  // of $a afterwards
  } cases[] = {
      {"seja $a (" + std::string(100000, '(') + "1", true, 0},
      {"seja $a (" + std::string(100000, '-') + "1)", true, 0},
      {"seja $a \"" + std::string(1 << 20, 'x'), false, 1 << 20},
      {"seja $a \"" + std::string((1 << 20) + 1, '"'), false, 1 << 19},
      {controls, false, 255},
      {"se " + std::string(100000, '(') + " = 1", true, 0},
      {std::string(1 << 20, 'a'), true, 0},
      {"substitui $a \"\" \"-\"", false, 1},
  };
  // Each line is run from a reset, so $a starts empty. The last case therefore inserts "-" into
  // the empty text and gives length 1. The 2^20+1 quotes after the opening one pair up into 2^19
  // quote characters, and the last quote closes the text.
  for (const auto& c : cases) {
    // Only the first 20 characters are printed on failure, because some lines are a megabyte long.
    EXPECT_EQ(runStored({c.line}).error, c.error) << c.line.substr(0, 20);
    EXPECT_EQ(var("$a").size(), c.length) << c.line.substr(0, 20);
  }
}

}  // namespace
