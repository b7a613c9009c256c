#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "glint/base/size_text.hpp"

namespace glint::desktop {

using glint::format_size;

// A time rounded to the unit a person would say it in: whole seconds below
// 90 seconds (at least 1), minutes below 90 minutes, hours below 48 hours,
// then days; minutes, hours and days rounded up. NaN or negative is 1 second.
struct RoughDuration {
    enum class Unit : std::uint8_t { Seconds, Minutes, Hours, Days };
    long long count = 1;
    Unit unit = Unit::Seconds;
    friend bool operator==(const RoughDuration&, const RoughDuration&) = default;
};
RoughDuration rough_duration(double seconds);

// "about a second", "about 12 seconds", "about 3 minutes", "about 5 hours",
// "about 3 days".
std::string format_duration(double seconds);

// The text with its first character upper-cased by the full Unicode mapping
// ("ß" becomes "SS"); the rest is unchanged. Text that does not start with a
// valid UTF-8 character is returned as it is.
std::string capitalize_first(std::string_view text);

}  // namespace glint::desktop
