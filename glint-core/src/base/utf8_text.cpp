/*
 * UTF-8 helpers built on one strict decoder that reads a single scalar value, moves a position
 * forward, and yields U+FFFD for an ill-formed sequence. Validation, counting, prefix cutting,
 * lossy repair and trimming all step through text with it, so each splits bad input the same way.
 * append encodes, and the predicates classify single code points.
 */
#include "glint/base/utf8_text.hpp"

namespace glint::utf8 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

struct Decoded {
    char32_t value;
    bool valid;
};

// One scalar value at `pos`, or U+FFFD and not valid for an ill-formed
// sequence, `pos` then past its maximal subpart.
Decoded decode(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return {lead, true};
    }
    std::size_t length = 0;
    char32_t value = 0;
    // Bounds of the second byte keep out overlongs and surrogates.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // E0 80 80 would encode U+0000 overlong, so E0 needs A0 or above; ED A0 80 would be the
        // surrogate U+D800, so ED stops at 9F.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        // F0 needs 90 or above to rule out overlongs below U+10000, and F4 stops at 8F so nothing
        // exceeds U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // C0, C1, F5 to FF and stray continuation bytes never start a sequence; each costs one
        // byte.
        ++pos;
        return {kReplacement, false};
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 1; k < length; ++k, ++i) {
        if (i >= text.size()) {
            pos = i;
            return {kReplacement, false};
        }
        const unsigned char b = byte(i);
        const bool ok = k == 1 ? (b >= low && b <= high) : is_continuation(b);
        // The position stops at the offending byte, not past it, so that byte is decoded afresh as
        // a possible lead: E2 28 gives U+FFFD, then '('.
        if (!ok) {
            pos = i;
            return {kReplacement, false};
        }
        value = (value << 6) | (b & 0x3F);
    }
    pos = i;
    return {value, true};
}

}  // namespace

// The validity flag is dropped, so a real U+FFFD and bad bytes look alike to callers.
char32_t next(std::string_view text, std::size_t& pos) { return decode(text, pos).value; }

bool is_valid(ByteView bytes) {
    const std::string_view text = as_text(bytes);
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!decode(text, pos).valid) return false;
    }
    return true;
}

void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::size_t count_chars(std::string_view text) {
    std::size_t count = 0;
    // Each ill-formed subpart counts as one character.
    for (std::size_t pos = 0; pos < text.size(); ++count) next(text, pos);
    return count;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    // Cuts only at unit boundaries; a count beyond the end returns the whole text.
    for (std::size_t n = 0; n < count && end < text.size(); ++n) next(text, end);
    return text.substr(0, end);
}

std::string lossy(std::string_view bytes) {
    // Valid input is returned as it is; otherwise each ill-formed subpart becomes one U+FFFD,
    // three bytes in the output.
    if (is_valid(as_bytes(bytes))) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t pos = 0;
    while (pos < bytes.size()) append(out, next(bytes, pos));
    return out;
}

bool is_bidi_mark(char32_t c) { return c == 0x061C || c == 0x200E || c == 0x200F; }

// C0 controls, DEL and C1 controls, the bidi marks, and the bidi embedding, override and isolate
// controls.
bool is_disguising(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_bidi_mark(c) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t pos = begin;
        if (!is_white_space(next(text, pos))) break;
        begin = pos;
    }
    std::size_t end = begin;
    std::size_t pos = begin;
    while (pos < text.size()) {
        const char32_t c = next(text, pos);
        // end stays just past the last non-space unit, so trailing spaces of any kind are cut in
        // one pass; text that is all spaces gives an empty view.
        if (!is_white_space(c)) end = pos;
    }
    return text.substr(begin, end - begin);
}

}  // namespace glint::utf8
