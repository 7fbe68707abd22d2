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
std::string& variable(int slot);
// What the variables' texts hold together.
size_t variableBytes();
int namedVariableCount();

bool readValue(std::string_view& text, std::string& value);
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
