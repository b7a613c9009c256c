#include "state/text_format.hpp"

#include <locale.h>
#include <wctype.h>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace glint::desktop {

std::string format_duration(double seconds) {
    // Estimates can come out of a division; NaN or negative reads as "now".
    if (!(seconds >= 0.0)) seconds = 0.0;
    if (seconds < 1.5) return "about a second";
    if (seconds < 90.0) return fmt::format("about {} seconds", static_cast<long long>(std::lround(seconds)));
    const double minutes = std::ceil(std::min(seconds, 1e15) / 60.0);
    return fmt::format("about {} minutes", static_cast<long long>(minutes));
}

namespace {

struct DecodedChar {
    char32_t code;
    std::size_t length;
};

std::optional<DecodedChar> decode_first(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t code;
    if (lead < 0x80) return DecodedChar{lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else return std::nullopt;
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return std::nullopt;
    return DecodedChar{code, length};
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Characters whose upper case is more than one character (the unconditional
// entries of Unicode's special casing).
struct SpecialUpper {
    char32_t code;
    std::u32string_view upper;
};
constexpr SpecialUpper kSpecialUpper[] = {
    {U'\u00DF', U"SS"},
    {U'\u0149', U"\u02BCN"},
    {U'\u01F0', U"J\u030C"},
    {U'\u0390', U"\u0399\u0308\u0301"},
    {U'\u03B0', U"\u03A5\u0308\u0301"},
    {U'\u0587', U"\u0535\u0552"},
    {U'\u1E96', U"H\u0331"},
    {U'\u1E97', U"T\u0308"},
    {U'\u1E98', U"W\u030A"},
    {U'\u1E99', U"Y\u030A"},
    {U'\u1E9A', U"A\u02BE"},
    {U'\u1F50', U"\u03A5\u0313"},
    {U'\uFB00', U"FF"},
    {U'\uFB01', U"FI"},
    {U'\uFB02', U"FL"},
    {U'\uFB03', U"FFI"},
    {U'\uFB04', U"FFL"},
    {U'\uFB05', U"ST"},
    {U'\uFB06', U"ST"},
    {U'\uFB13', U"\u0544\u0546"},
    {U'\uFB14', U"\u0544\u0535"},
    {U'\uFB15', U"\u0544\u053B"},
    {U'\uFB16', U"\u054E\u0546"},
    {U'\uFB17', U"\u0544\u053D"},
};

// The simple one-to-one mapping comes from the C library's Unicode tables
// (the C.UTF-8 locale), looked up without touching the process's locale.
char32_t simple_upper(char32_t code) {
    if (code < 0x80) return (code >= 'a' && code <= 'z') ? code - 32 : code;
    static const locale_t utf8 = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    if (utf8 == static_cast<locale_t>(nullptr)) return code;
    return static_cast<char32_t>(towupper_l(static_cast<wint_t>(code), utf8));
}

}  // namespace

std::string capitalize_first(std::string_view text) {
    const auto first = decode_first(text);
    if (!first) return std::string(text);
    std::string out;
    out.reserve(text.size() + 4);
    bool special = false;
    for (const auto& entry : kSpecialUpper) {
        if (entry.code == first->code) {
            for (char32_t c : entry.upper) append_utf8(out, c);
            special = true;
            break;
        }
    }
    if (!special) append_utf8(out, simple_upper(first->code));
    out.append(text.substr(first->length));
    return out;
}

}  // namespace glint::desktop
