// EXECUTA and EXISTEPROG, the script's commands for other programs (their
// handlers are declared in commands/command_handlers.h): what the waits
// ask of the programs started.
#pragma once

// Tells, one written and spoken line each, the hidden programs that ended
// by themselves with a failure since the last call: the script's waits call
// it.  Never blocks.
void reportFailedPrograms();
// A failure was told during the run: a normal end then ends with status 3.
bool programFailureTold();
