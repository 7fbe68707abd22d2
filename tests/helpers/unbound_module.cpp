// A backend module whose one operation calls a function that no program
// defines, as a module built against another version of the program would.
#include "platform/library/library.h"

extern "C" int ouvinoCallNoProgramHas();

namespace {

struct Table {
  int (*operation)();
};

// Called, not taken by address, so that only the call needs the function.
int operation() { return ouvinoCallNoProgramHas(); }

const Table table{operation};

}  // namespace

OUVINO_BACKEND_ENTRY { return &table; }
