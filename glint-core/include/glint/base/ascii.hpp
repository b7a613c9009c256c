#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace glint {

// ASCII letters lower-cased; every other byte (UTF-8 included) kept.
char ascii_lower(char c);
std::string ascii_lowered(std::string_view text);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// The value of one hexadecimal digit, either case.
std::optional<std::uint8_t> hex_value(char c);

}  // namespace glint
