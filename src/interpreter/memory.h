// The memory budget of a script's texts: its variables and the items of its
// lists together.  Each text is held to kMaxTextLength on its own; the
// budget holds their sum, so a script that keeps adding texts fails a line
// with a message instead of ending the program when memory runs out.
#pragma once

#include <cstddef>

constexpr size_t kScriptMemoryBudget = size_t{1} << 30;  // 1 GiB

// What the lists' items hold, each counted with its own record.  The lists
// keep it with every item added and removed: the budget is below them (a
// list asks it before it grows), so it cannot ask them.
inline size_t listItemBytes = 0;

// Bytes the script's texts hold now.
size_t scriptTextBytes();
// Whether `extra` more bytes still fit; when they do not, says so.
bool scriptMemoryAllows(size_t extra);
// After a command: whether the texts are still within the budget (when not,
// says so).  They are counted again only when the commands since the last
// count could have reached it: the test of every command is a subtraction.
inline size_t commandsBeforeCount = 0;
bool countScriptMemory();
inline bool scriptMemoryHolds() { return commandsBeforeCount-- > 0 || countScriptMemory(); }
// The message for an allocation that failed inside a command.
void sayOutOfMemory();
