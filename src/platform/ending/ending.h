// What runs when a signal (Ctrl+C, SIGTERM, SIGHUP, SIGQUIT) ends the
// program: hooks that leave nothing behind, then the signal's own default
// course, so the program still ends as that signal ends programs.
#pragma once

#include <csignal>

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
// A wait that can end the program more gently than a signal handler may
// (it can speak, and wait for a child's file) asks for the ending signals
// to be held while it runs: the first one is then only noted, for the wait
// to take; a second one ends the program at once, as ever.
void holdEndingSignals(bool on);
// The signal held, or 0; the hold ends when one is taken.  The taker ends
// the program with finishHeldEnding once it has done its part.
int takeHeldEndingSignal();
[[noreturn]] void finishHeldEnding(int signal);
// For the handlers: true when the signal has been held and must go no further.
bool holdEndingSignal(int signal);
// Blocks the ending signals (they wait, pending) until released with
// the mask held before: for a step that a hook must see whole or not at all.
sigset_t blockEndingSignals();
void unblockEndingSignals(const sigset_t& before);
