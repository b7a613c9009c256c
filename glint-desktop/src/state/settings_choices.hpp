#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glint/app/settings.hpp"

namespace glint::desktop {

// The choice rows of the Settings page, each bound to one setting.
enum class SettingsChoice : std::uint8_t {
    Speed,  // `speed`: the four profiles, then Custom
    PaperSize,  // `paper_size`
    LargePhotos,  // `large_photos`
    PhotoSize,  // `photo_size`, an index
    PhotoQuality,  // `photo_quality`, an index
    LargePhotoKb,  // `large_photo_kb`
};

struct ChoiceOption {
    std::string label;
    std::string second_line;  // empty when the option has none
};

// The row's stable widget id ("def-speed", "paper-size", ...).
std::string_view choice_id(SettingsChoice choice);

std::vector<ChoiceOption> choice_options(SettingsChoice choice);

// The option the stored value selects; nothing when it matches none.
std::optional<std::size_t> selected_option(SettingsChoice choice, const app::Settings& settings);

// Stores the value of option `index`; returns whether the setting changed.
// An index past the last option changes nothing.
bool choose_option(SettingsChoice choice, std::size_t index, app::Settings& settings);

// The offered thresholds for a large photo, in KB.
inline constexpr std::uint32_t kLargePhotoKbOptions[] = {300, 500, 1024, 3072};

}  // namespace glint::desktop
