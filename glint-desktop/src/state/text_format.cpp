#include "state/text_format.hpp"

#include <locale.h>
#include <wctype.h>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "glint/base/utf8_text.hpp"

namespace glint::desktop {

RoughDuration rough_duration(double seconds) {
    using Unit = RoughDuration::Unit;
    // Estimates can come out of a division; NaN or negative reads as "now".
    if (!(seconds >= 0.0)) seconds = 0.0;
    seconds = std::min(seconds, 1e15);
    auto up = [](double value) { return static_cast<long long>(std::ceil(value)); };
    if (seconds < 90.0) return {std::max(1LL, static_cast<long long>(std::lround(seconds))), Unit::Seconds};
    if (seconds < 90.0 * 60) return {up(seconds / 60), Unit::Minutes};
    if (seconds < 48.0 * 3600) return {up(seconds / 3600), Unit::Hours};
    return {up(seconds / 86400), Unit::Days};
}

std::string format_duration(double seconds) {
    const RoughDuration rough = rough_duration(seconds);
    switch (rough.unit) {
        case RoughDuration::Unit::Seconds:
            if (rough.count == 1) return "about a second";
            return fmt::format("about {} seconds", rough.count);
        case RoughDuration::Unit::Minutes: return fmt::format("about {} minutes", rough.count);
        case RoughDuration::Unit::Hours: return fmt::format("about {} hours", rough.count);
        case RoughDuration::Unit::Days: return fmt::format("about {} days", rough.count);
    }
    return "about a second";
}

namespace {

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
    std::size_t length = 0;
    const char32_t first = utf8::next(text, length);
    // U+FFFD also stands for an invalid start, and has no upper case anyway.
    if (text.empty() || first == U'\uFFFD') return std::string(text);
    std::string out;
    out.reserve(text.size() + 4);
    bool special = false;
    for (const auto& entry : kSpecialUpper) {
        if (entry.code == first) {
            for (char32_t c : entry.upper) utf8::append(out, c);
            special = true;
            break;
        }
    }
    if (!special) utf8::append(out, simple_upper(first));
    out.append(text.substr(length));
    return out;
}

}  // namespace glint::desktop
