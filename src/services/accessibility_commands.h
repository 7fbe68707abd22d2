// MSAA, the script's command for the accessibility facility: the watch of
// focus and foreground changes, the object at a screen point, and the
// readings of the snapshot.  Takes the trimmed argument text and returns
// success; writes no message.
#pragma once

#include <string_view>

bool cmdMsaa(std::string_view args);
