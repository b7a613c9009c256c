#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "glint/app/environment.hpp"

namespace glint::app {

// The two-letter region of a locale name such as "en_US.UTF-8" or
// "zh-Hant-TW": the last two-letter part after the language, upper-cased.
std::optional<std::string> region_from_locale_name(std::string_view name);

// The user's locale name: LC_ALL, else LC_PAPER, else LANG (empty ones skipped).
std::optional<std::string> locale_name(const Environment& env);

// The region of the user's locale, if its name has one.
std::optional<std::string> locale_region(const Environment& env);

// Whether a page is US Letter rather than A4, from the paper_size setting
// ("letter", "a4" or "auto") and the region.
bool paper_is_letter(std::string_view paper_size, const std::optional<std::string>& region);

}  // namespace glint::app
