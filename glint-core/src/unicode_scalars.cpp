/*
 * Converts between UTF-8 text and Unicode scalar values. next_scalar does all the validation, and
 * the two decoders differ only in what they do when it fails: the strict one gives up, and the
 * lossy one puts in U+FFFD and goes on. encode_utf8 writes each value in the shortest form for its
 * size.
 */
#include "unicode_scalars.hpp"

#include <cstdint>

namespace glint {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at `pos`; on success advances `pos` past it. On an
// ill-formed sequence returns nothing and advances `pos` past the maximal
// invalid prefix (at least one byte), the usual substitution practice.
std::optional<char32_t> next_scalar(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // Narrowing the second byte's range rejects overlong forms (E0, F0), UTF-16 surrogates (ED)
    // and values above U+10FFFF (F4).
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Reached for C0, C1 and F5–FF, and for a continuation byte with no lead byte.
        ++pos;
        return std::nullopt;
    }
    std::size_t i = 1;
    for (; i < length; ++i) {
        if (pos + i >= text.size()) break;
        const std::uint8_t b = byte(pos + i);
        const bool ok = i == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
        if (!ok) break;
        value = (value << 6) | (b & 0x3F);
    }
    if (i < length) {
        // Skips the lead byte and the continuation bytes that were valid so far. For E2 82 41 that
        // is two bytes, so the 41 ('A') is decoded next.
        pos += i;
        return std::nullopt;
    }
    pos += length;
    return value;
}

}  // namespace

std::optional<std::u32string> decode_utf8_strict(std::string_view text) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto scalar = next_scalar(text, pos);
        if (!scalar) return std::nullopt;
        out.push_back(*scalar);
    }
    return out;
}

std::u32string decode_utf8_lossy(std::string_view text) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(next_scalar(text, pos).value_or(kReplacement));
    return out;
}

// Picks the length from the value. For example, U+00E9 becomes 0xC0 | 3 = C3, then 0x80 | 0x29 =
// A9.
std::string encode_utf8(std::u32string_view scalars) {
    std::string out;
    for (char32_t c : scalars) {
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
    return out;
}

}  // namespace glint
