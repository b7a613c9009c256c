#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/environment.hpp"

namespace glint::desktop {

// The two-letter region of a locale name such as "en_US.UTF-8" or
// "zh-Hant-TW": the last two-letter part after the language, upper-cased.
std::optional<std::string> region_from_locale_name(std::string_view name);

// The user's locale name: LC_ALL, else LC_PAPER, else LANG (empty ones skipped).
std::optional<std::string> locale_name(const Environment& env);

// Whether a page is US Letter rather than A4, from the paper_size setting
// ("letter", "a4" or "auto") and the region.
bool paper_is_letter(std::string_view paper_size, const std::optional<std::string>& region);

}  // namespace glint::desktop
