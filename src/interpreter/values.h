// Variables and the argument readers every command uses, the integer
// expression evaluator, SEJA with its value functions, and RANDOMIZA.
// Readers take the argument text by reference, read one item from its
// front and leave the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kLetterVariables = 26;
constexpr int kNamedVariables = 101;
constexpr int kVariableSlots = kLetterVariables + kNamedVariables;
// The longest text a command may leave in a variable (16 MiB): one whose
// result would be longer fails its line, so a script that doubles a text in
// a loop ends with an error instead of taking all memory.
constexpr size_t kMaxTextLength = size_t{1} << 24;

void resetVariables();
// A variable's text, to read or write.  A reference taken here is not held
// across another command: a number kept beside the text (below) is dropped
// when the reference is handed out.
std::string& variable(int slot);
// A variable used as a counter keeps its number beside its text: read as a
// number it is not parsed again, and its text is written only when it is
// read as text.  The number is kept only while the text would be exactly the
// number in decimal, so both readings always agree.
// Whether the variable's text is a plain decimal number (digits, no leading
// zero, a minus before any but 0) that fits 32 bits, and which.
bool counterValue(int slot, int32_t& n);
// The variable becomes n's decimal text.
void setCounter(int slot, int32_t n);
// A value that is a variable holding a counter: its number, read past as
// readValueView reads past it, without writing the counter's text.  False
// (and the text as it was) for any other value.
bool readCounter(std::string_view& text, int32_t& n);
// What the variables' texts hold together.
size_t variableBytes();
int namedVariableCount();

bool readValue(std::string_view& text, std::string& value);
// The same value seen where it stands when it can be: a variable's text, a
// number or a quoted text without doubled quotes are not copied; what has to
// be built (doubled quotes, a parenthesised sum) goes into scratch.  The view
// holds until a variable or scratch is written again.
bool readValueView(std::string_view& text, std::string_view& value, std::string& scratch);
// A value that must read as a 32-bit integer (textToInt's rule).
bool readInteger(std::string_view& text, int32_t& n);
// Arguments that are exactly a variable and a number written in digits
// ("$n 1", "i 100"), read as readVariable and readInteger read them; false
// for any other arguments, which are then read the usual way.
bool readVariableAndNumber(std::string_view args, int& slot, int32_t& n);
bool readVariable(std::string_view& text, int& slot);
bool readVarName(std::string_view& text, int& slot);
bool readChannel(std::string_view& text, int& channel);
bool readBracketed(std::string_view& text, std::string& name);
bool evalExpression(std::string_view& text, int32_t& value);
// A value that must be a plain decimal integer (optional blanks and sign,
// digits that fit 32 bits, nothing else): screen coordinates and the like.
bool readDecimal(std::string_view& text, int32_t& value);

// Key notation of the key readers ("#65", "100#65", "#0#59") to a character.
std::string charFromCode(std::string_view notation);
