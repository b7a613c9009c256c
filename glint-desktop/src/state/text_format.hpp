#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glint::desktop {

// "512 B", "1.5 KB", "3.0 MB", "1.25 GB": binary multiples with the familiar unit names.
std::string format_size(std::uint64_t bytes);

// "about a second", "about 12 seconds", "about 3 minutes".
std::string format_duration(double seconds);

// The text with its first character upper-cased by the full Unicode mapping
// ("ß" becomes "SS"); the rest is unchanged. Text that does not start with a
// valid UTF-8 character is returned as it is.
std::string capitalize_first(std::string_view text);

}  // namespace glint::desktop
