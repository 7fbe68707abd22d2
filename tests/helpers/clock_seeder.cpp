// Preloaded into a program to stand for a library that seeds the C
// library's generator from the clock when it loads, and draws from it.
#include <cstdlib>
#include <ctime>
#include <unistd.h>

__attribute__((constructor)) static void seedFromClock() {
  std::srand(unsigned(std::time(nullptr)) ^ unsigned(getpid()));
  for (int i = getpid() % 97; i > 0; --i) std::rand();
}
