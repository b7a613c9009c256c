#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "glint/base/size_text.hpp"

namespace glint::desktop {

using glint::format_size;

// "about a second", "about 12 seconds", "about 3 minutes".
std::string format_duration(double seconds);

// The text with its first character upper-cased by the full Unicode mapping
// ("ß" becomes "SS"); the rest is unchanged. Text that does not start with a
// valid UTF-8 character is returned as it is.
std::string capitalize_first(std::string_view text);

}  // namespace glint::desktop
