// The report of hidden programs that failed: the line told for each, and
// the flag that one was told during the run.  Owns that flag.
#pragma once

// Tells, one written and spoken line each, the hidden programs that ended
// by themselves with a failure since the last call: the script's waits call
// it.  Never blocks.
void reportFailedPrograms();
// A failure was told during the run: a normal end then ends with status 3.
bool programFailureTold();
