/*
 * Returns the text unchanged when every byte is in the plain set, otherwise wraps it in single
 * quotes; empty text becomes ''.
 */
#include "shell_words.hpp"

#include <algorithm>

namespace glint::cli {

std::string shell_quoted(std::string_view text) {
    const bool plain = !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./+,:@%=").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(text);
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // A quote ends the quoted part, adds an escaped quote and reopens: it's gives
            // 'it'\''s'.
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

}  // namespace glint::cli
