#pragma once

#include <string>
#include <string_view>

namespace glint::cli {

// Received text for a terminal: control characters (which could drive the
// terminal) are shown as U+FFFD, invalid UTF-8 too; line breaks and tabs stay.
std::string terminal_safe(std::string_view text);

// The text as one word for a POSIX shell: single-quoted unless it is made
// only of characters the shell never treats specially.
std::string shell_quoted(std::string_view text);

}  // namespace glint::cli
