#pragma once

#include <string>
#include <string_view>

namespace glint::app {

// Text from outside (a received title, an entry path, an error that names
// one) made safe to print to a terminal: C0 and C1 control characters and
// the bidi overrides (U+202A–202E, U+2066–2069) are shown escaped as
// "\uXXXX", so they can neither drive the terminal nor hide or reorder what
// is shown; invalid UTF-8 becomes U+FFFD. Line breaks and tabs stay in
// `terminal_safe` (a received text) and are escaped in `terminal_safe_line`.
std::string terminal_safe(std::string_view text);
std::string terminal_safe_line(std::string_view text);

}  // namespace glint::app
