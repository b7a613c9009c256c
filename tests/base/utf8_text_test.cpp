#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "glint/base/utf8_text.hpp"

namespace glint::utf8 {
namespace {

// The text decoded with `next` and written again with `append`.
std::string decoded_again(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) append(out, next(text, pos));
    return out;
}

// Each ill-formed sequence becomes one U+FFFD per maximal subpart (the
// longest start of a well-formed sequence), and a byte that starts none
// becomes one U+FFFD on its own; what follows is decoded afresh.
TEST(Utf8, DecodesAndReplacesByMaximalSubparts) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        const char* what;
        std::string input;
        std::string decoded;  // as `lossy` gives it; the input itself when valid
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", "", true},
        {"ASCII", "plain text\n", "plain text\n", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         true},
        {"a real U+FFFD", "a" + r + "b", "a" + r + "b", true},
        {"edges of each length",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},
        // Overlong forms: C0 and C1 start nothing; E0 and F0 refuse a low second byte.
        {"overlong NUL in two bytes", "\xC0\x80", r + r, false},
        {"overlong U+007F in two bytes", "\xC1\xBF", r + r, false},
        {"overlong in three bytes", "\xE0\x80\xAF", r + r + r, false},
        {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", r + r + r, false},
        {"overlong in four bytes", "\xF0\x80\x80\xAF", r + r + r + r, false},
        {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", r + r + r + r, false},
        // Surrogates: ED refuses a second byte above 9F.
        {"high surrogate", "\xED\xA0\x80", r + r + r, false},
        {"low surrogate", "\xED\xBF\xBF", r + r + r, false},
        {"surrogate pair in six bytes", "\xED\xA0\xBD\xED\xB8\x80", r + r + r + r + r + r, false},
        // Above U+10FFFF: F4 refuses a second byte above 8F; F5 to FF start nothing.
        {"U+110000", "\xF4\x90\x80\x80", r + r + r + r, false},
        {"lead F5", "\xF5\x80\x80\x80", r + r + r + r, false},
        {"lead F7, old four-byte form", "\xF7\xBF\xBF\xBF", r + r + r + r, false},
        {"old five-byte form", "\xF8\x88\x80\x80\x80", r + r + r + r + r, false},
        {"FE and FF", "\xFE\xFF", r + r, false},
        // Truncated at the end: the started sequence is one U+FFFD.
        {"two-byte cut at the end", "a\xC3", "a" + r, false},
        {"three-byte cut at the end", "a\xE2\x82", "a" + r, false},
        {"four-byte cut after three at the end", "a\xF0\x9F\x98", "a" + r, false},
        {"four-byte cut after two at the end", "a\xF0\x9F", "a" + r, false},
        // Truncated in the middle: the byte that breaks the sequence starts anew.
        {"three-byte cut before ASCII",
         "\xE2\x82"
         "a",
         r + "a", false},
        {"four-byte cut after three before ASCII",
         "\xF0\x9F\x98"
         "a",
         r + "a", false},
        {"four-byte cut before a three-byte", "\xF0\x9F\x98\xE2\x82\xAC", r + "\xE2\x82\xAC", false},
        {"two-byte cut before a two-byte", "\xC3\xC3\xA9", r + "\xC3\xA9", false},
        {"the standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + r + r + r + "b" + r + "c" + r + r + "d", false},
        // Continuation bytes without a lead: each is one U+FFFD.
        {"lone continuation", "\x80", r, false},
        {"two lone continuations",
         "a\x80\xBF"
         "b",
         "a" + r + r + "b", false},
        {"continuation after a complete character", "\xC3\xA9\xA9", "\xC3\xA9" + r, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid(as_bytes(c.input)), c.valid) << c.what;
        EXPECT_EQ(lossy(c.input), c.decoded) << c.what;
        EXPECT_EQ(decoded_again(c.input), c.decoded) << c.what;
    }
}

// Counting and cutting agree with decoding: an invalid sequence is one
// character, and a cut never splits a sequence, valid or not.
TEST(Utf8Text, CountsAndCutsWholeCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t chars;
        std::size_t keep;
        std::string kept;
    };
    const Case cases[] = {
        {"empty", "", 0, 3, ""},
        {"ASCII shorter than the cut", "ab", 2, 3, "ab"},
        {"ASCII cut", "abcdef", 6, 3, "abc"},
        {"two-byte characters", "\xC3\xA9\xC3\xA9\xC3\xA9", 3, 2, "\xC3\xA9\xC3\xA9"},
        {"four-byte character kept whole",
         "a\xF0\x9F\x98\x80"
         "b",
         3, 2, "a\xF0\x9F\x98\x80"},
        {"cut of zero", "abc", 3, 0, ""},
        {"truncated sequence counts once",
         "\xE2\x82"
         "ab",
         3, 1, "\xE2\x82"},
        {"lone continuations count one each",
         "\x80\xBF"
         "a",
         3, 1, "\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(count_chars(c.text), c.chars) << c.what;
        EXPECT_EQ(first_chars(c.text, c.keep), c.kept) << c.what;
        EXPECT_EQ(first_chars(c.text, c.chars), c.text) << c.what;
    }
}

}  // namespace
}  // namespace glint::utf8
