#pragma once

#include <string>
#include <string_view>

namespace glint::cli {

// The text as one word for a POSIX shell: single-quoted unless it is made
// only of characters the shell never treats specially.
std::string shell_quoted(std::string_view text);

}  // namespace glint::cli
