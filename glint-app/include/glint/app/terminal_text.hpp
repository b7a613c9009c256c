#pragma once

#include <cstddef>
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

// A name as the file system has it (any bytes), as one terminal-safe line
// that still tells it apart: each byte of invalid UTF-8 is shown as "\\xNN"
// ("caf\\xE9.txt"), where terminal_safe_line would show U+FFFD.
std::string terminal_safe_found_name(std::string_view name);

// A name another device announced on the network (a nearby send's name or
// mode), as a list, a prompt or the window shows it: one terminal-safe line
// of at most kMaxShownPeerNameChars characters, cut with "…". Anyone on the
// network can announce one, before any PIN.
inline constexpr std::size_t kMaxShownPeerNameChars = 64;
std::string shown_peer_name(std::string_view name);

}  // namespace glint::app
