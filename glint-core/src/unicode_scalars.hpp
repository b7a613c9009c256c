#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace glint {

// The Unicode scalar values of UTF-8 text, or nothing when the text is not
// well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF
// included).
std::optional<std::u32string> decode_utf8_strict(std::string_view text);

// The scalar values of UTF-8 text, each ill-formed sequence replaced by
// U+FFFD.
std::u32string decode_utf8_lossy(std::string_view text);

// UTF-8 bytes of scalar values.
std::string encode_utf8(std::u32string_view scalars);

}  // namespace glint
