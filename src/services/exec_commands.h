// EXECUTA and EXISTEPROG, the script's commands for other programs.  Each
// takes the trimmed argument text and returns success.
#pragma once

#include <string_view>

bool cmdExecuta(std::string_view args);
bool cmdExisteprog(std::string_view args);

// Tells, one written and spoken line each, the hidden programs that ended
// by themselves with a failure since the last call: the script's waits call
// it.  Never blocks.
void reportFailedPrograms();
// A failure was told during the run: a normal end then ends with status 3.
bool programFailureTold();
