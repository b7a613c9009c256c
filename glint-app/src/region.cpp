/*
 * Works out a two-letter region code from the locale name in the environment, and uses it to
 * decide whether paper defaults to letter or A4. An explicit paper size always wins over the
 * region.
 */
#include "glint/app/region.hpp"

#include <array>

namespace glint::app {

namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::string> region_from_locale_name(std::string_view name) {
    // Everything from the first '@' or '.' is dropped, so "en_US.UTF-8@euro" becomes "en_US"
    // before it is split.
    name = name.substr(0, name.find_first_of("@."));
    std::optional<std::string> region;
    bool first = true;
    while (true) {
        const auto end = name.find_first_of("-_");
        const std::string_view part = name.substr(0, end);
        // The first part is the language and is never taken. Any later two-letter part counts, and
        // a later match overwrites an earlier one: "sr_Latn_RS" gives "RS", and "en-us" gives
        // "US".
        if (!first && part.size() == 2 && is_ascii_letter(part[0]) && is_ascii_letter(part[1])) {
            std::string upper(part);
            for (char& c : upper) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            }
            region = upper;
        }
        first = false;
        if (end == std::string_view::npos) break;
        name.remove_prefix(end + 1);
    }
    return region;
}

std::optional<std::string> locale_name(const Environment& env) {
    // The first variable that is set and not empty decides. An empty LC_ALL falls through to
    // LC_PAPER, then to LANG.
    for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
        if (auto value = env.variable(variable); value && !value->empty()) return value;
    }
    return std::nullopt;
}

std::optional<std::string> locale_region(const Environment& env) {
    const auto name = locale_name(env);
    return name ? region_from_locale_name(*name) : std::nullopt;
}

// Any paper size other than "letter" or "a4", such as an empty one, is settled by region. With no
// region known, the answer is A4.
bool paper_is_letter(std::string_view paper_size, const std::optional<std::string>& region) {
    if (paper_size == "letter") return true;
    if (paper_size == "a4") return false;
    static constexpr std::array<std::string_view, 4> letter_regions = {"US", "CA", "MX", "PH"};
    if (!region) return false;
    for (std::string_view r : letter_regions) {
        if (*region == r) return true;
    }
    return false;
}

}  // namespace glint::app
