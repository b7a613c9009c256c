#include "glint/app/terminal_text.hpp"

#include <fmt/format.h>

#include "glint/base/utf8_text.hpp"

namespace glint::app {

namespace {

bool needs_escape(char32_t c, bool keep_line_breaks) {
    if (keep_line_breaks && (c == U'\n' || c == U'\t')) return false;
    // A name in a right-to-left script may carry marks; shown as written, they
    // cannot hide or reorder its letters.
    return utf8::is_disguising(c) && !utf8::is_bidi_mark(c);
}

std::string filtered(std::string_view text, bool keep_line_breaks) {
    const std::string valid = utf8::lossy(text);
    std::string out;
    out.reserve(valid.size());
    std::size_t pos = 0;
    while (pos < valid.size()) {
        const char32_t c = utf8::next(valid, pos);
        if (needs_escape(c, keep_line_breaks)) {
            out += fmt::format("\\u{:04x}", static_cast<std::uint32_t>(c));
        } else {
            utf8::append(out, c);
        }
    }
    return out;
}

}  // namespace

std::string terminal_safe(std::string_view text) { return filtered(text, true); }

std::string terminal_safe_line(std::string_view text) { return filtered(text, false); }

std::string shown_peer_name(std::string_view name) {
    // Cut before escaping, so an escape is never cut in half.
    const std::string valid = utf8::lossy(name);
    const std::string_view kept = utf8::first_chars(valid, kMaxShownPeerNameChars);
    std::string shown = terminal_safe_line(kept);
    if (kept.size() < valid.size()) shown += "…";
    return shown;
}

}  // namespace glint::app
