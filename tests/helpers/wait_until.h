// Waiting in tests for a state instead of for a length of time: the check
// is polled until it holds, with a deadline far beyond what a slow machine
// needs, so that a loaded machine only makes the test take longer.
#pragma once

#include <chrono>
#include <thread>

template <class Done>
bool waitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(5)))
    if (done()) return true;
  return done();
}
