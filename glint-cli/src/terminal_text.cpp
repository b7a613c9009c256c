/*
 * Makes received text fit to print on a terminal, and quotes text as one POSIX shell word.
 */
#include "terminal_text.hpp"

#include <algorithm>

#include "glint/base/utf8_text.hpp"

namespace glint::cli {

std::string terminal_safe(std::string_view text) {
    // Invalid UTF-8 is replaced first, so next() walks only valid sequences.
    const std::string valid = utf8::lossy(text);
    std::string out;
    std::size_t pos = 0;
    while (pos < valid.size()) {
        const char32_t c = utf8::next(valid, pos);
        // The C0 controls other than newline and tab, DEL and the C1 range 0x80–0x9F are replaced;
        // an escape character 0x1B becomes U+FFFD.
        const bool control = (c < 0x20 && c != U'\n' && c != U'\t') || (c >= 0x7F && c <= 0x9F);
        utf8::append(out, control ? U'\uFFFD' : c);
    }
    return out;
}

std::string shell_quoted(std::string_view text) {
    const bool plain = !text.empty() && std::ranges::all_of(text, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./+,:@%=").find(c) != std::string_view::npos;
    });
    if (plain) return std::string(text);
    // Same quoting as in shell_words: a quote inside becomes '\''.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

}  // namespace glint::cli
