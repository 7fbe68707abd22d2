// What runs when a signal (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT) ends the
// program: hooks that leave nothing behind, then the signal's own default
// course, so the program still ends as that signal ends programs.
#pragma once

// Adds a hook (at most 8).  A hook runs inside a signal handler: it may use
// only async-signal-safe calls.
void addEndingHook(void (*hook)());
// Runs the hooks once; later calls do nothing.  For handlers of these
// signals that other modules install (the terminal's raw mode).
void runEndingHooks();
// Installs the handler for the ending signals, leaving ignored ones ignored.
void watchEndingSignals();
// From a handler: the signal's default course (end, or stop until SIGCONT),
// as if no handler had caught it.  The handler is left unset.
void takeDefaultCourse(int signal);
