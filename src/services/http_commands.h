// TRAZDAREDE and HTTP, the script's commands for the web.  Each takes the
// trimmed argument text and returns success.
#pragma once

#include <string_view>

bool cmdTrazdarede(std::string_view args);
bool cmdHttp(std::string_view args);
