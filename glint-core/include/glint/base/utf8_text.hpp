#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "glint/base/bytes.hpp"

namespace glint::utf8 {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid(ByteView bytes);

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// Decodes one scalar value at `pos` (which advances); an invalid sequence
// yields U+FFFD and consumes the bytes the standard "maximal subpart" rule says.
char32_t next(std::string_view text, std::size_t& pos);

void append(std::string& out, char32_t code_point);

// Characters (scalar values) in the text; an invalid sequence counts as the
// one U+FFFD `next` reads it as.
std::size_t count_chars(std::string_view text);

// The first `count` characters of the text, its bytes as they are (the
// whole text when it is shorter). Never cuts inside a sequence.
std::string_view first_chars(std::string_view text, std::size_t count);

// Controls (C0, DEL, C1) and the characters that reorder or hide the text
// around them: the bidi embeddings, overrides and isolates, the marks, the
// Arabic letter mark. Shown names never carry them as they came.
bool is_disguising(char32_t code_point);

// The marks among those (U+061C, U+200E, U+200F): they move no letters on
// their own, only the punctuation beside them.
bool is_bidi_mark(char32_t code_point);

// Unicode White_Space.
bool is_white_space(char32_t code_point);

// The text without white space at either end.
std::string_view trim(std::string_view text);

}  // namespace glint::utf8
