#pragma once

#include <functional>

namespace glint {

// Runs `body` on a new detached thread named `name` (what `top -H` and a
// debugger show; a literal of at most 15 bytes beginning with "glint-"). A thread
// that cannot be made ends the process with a message on standard error:
// without its threads the program cannot do its work, and that is the one
// failure nothing here recovers from.
void spawn_named_thread(const char* name, std::function<void()> body);

}  // namespace glint
