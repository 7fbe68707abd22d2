// The ending signals' handler and its hooks.  Owns the hook table; touches
// nothing else.  The table is filled on the main thread before any signal
// needs it and read only by the handler.
#include "platform/ending/ending.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

constexpr int kMaxHooks = 8;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::atomic<void (*)()> hooks[kMaxHooks];
std::atomic<bool> hooksRan{false};
std::atomic<bool> holding{false};
std::atomic<int> held{0};

void onEndingSignal(int signal) {
    if (holdEndingSignal(signal)) return;
    runEndingHooks();
    takeDefaultCourse(signal);
}

}  // namespace

void addEndingHook(void (*hook)()) {
    for (auto& slot : hooks) {
        if (slot.load() == hook) return;
        void (*empty)() = nullptr;
        if (slot.compare_exchange_strong(empty, hook)) return;
    }
}

void takeDefaultCourse(int signal) {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigaction(signal, &standard, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

void runEndingHooks() {
    if (hooksRan.exchange(true)) return;
    int saved = errno;
    for (auto& slot : hooks)
        if (void (*hook)() = slot.load()) hook();
    errno = saved;
}

// While the hooks run (a graceful stop of children may take seconds) a
// second ending signal waits, so the stop is not cut short.
void watchEndingSignals() {
    for (int signal : kEndingSignals) {
        struct sigaction old {}, ours {};
        ours.sa_handler = onEndingSignal;
        sigemptyset(&ours.sa_mask);
        for (int other : kEndingSignals) sigaddset(&ours.sa_mask, other);
        sigaction(signal, nullptr, &old);
        if (old.sa_handler != SIG_IGN) sigaction(signal, &ours, nullptr);
    }
}

void holdEndingSignals(bool on) { holding = on; }

bool holdEndingSignal(int signal) {
  if (!holding.exchange(false)) return false;
  held = signal;
  return true;
}

int takeHeldEndingSignal() {
  int signal = held.exchange(0);
  if (signal) holding = false;
  return signal;
}

void finishHeldEnding(int signal) {
  runEndingHooks();
  takeDefaultCourse(signal);
  _exit(128 + signal);  // a signal whose default course does not end
}

sigset_t blockEndingSignals() {
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int signal : kEndingSignals) sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &before);
    return before;
}

void unblockEndingSignals(const sigset_t& before) { sigprocmask(SIG_SETMASK, &before, nullptr); }
