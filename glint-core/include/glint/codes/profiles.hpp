#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "glint/base/choice_word.hpp"
#include "glint/codes/light_params.hpp"

namespace glint::codes {

enum class SpeedProfile { Reliable, Balanced, Turbo, Max };

// A speed as the user picks it: one of the profiles, or Custom, whose
// parameters are set by hand.
enum class SpeedChoice : std::uint8_t { Reliable, Balanced, Turbo, Max, Custom };

// The stored word of each choice, in the order the choosers show them.
inline constexpr std::array<ChoiceWord<SpeedChoice>, 5> kSpeedWords = {{
    {SpeedChoice::Reliable, "reliable"},
    {SpeedChoice::Balanced, "balanced"},
    {SpeedChoice::Turbo, "turbo"},
    {SpeedChoice::Max, "max"},
    {SpeedChoice::Custom, "custom"},
}};

// The profile a choice stands for; empty for Custom.
std::optional<SpeedProfile> profile_of(SpeedChoice choice);

// The choice any speed name reads as: exactly "custom" is Custom, anything
// else the profile profile_from_name gives it (reliable when unknown).
SpeedChoice speed_from_name(std::string_view name);

// A stored speed name, ignoring letter case: "balanced"; "turbo" or "dense";
// "max"; anything else is reliable. ("custom" is decided by the caller with
// is_custom_speed before this.)
SpeedProfile profile_from_name(std::string_view name);

// Exactly the six bytes "custom".
bool is_custom_speed(std::string_view name);

// The profile's parameters with the grid that suits an area of codes of
// `width` × `height` pixels; max also picks its version.
LightParams profile_params(SpeedProfile profile, std::uint32_t width, std::uint32_t height);
LightParams profile_params(std::string_view name, std::uint32_t width, std::uint32_t height);

// The custom profile's stored settings.
struct CustomLightSettings {
    std::uint8_t qr_version = 10;
    std::uint8_t grid_w = 1;
    std::uint8_t grid_h = 1;
    std::uint16_t unique_fps = 10;
};

// Custom settings clamped to what a screen can show: version 8..20, one or two
// columns and rows (0 read as 1), 4..30 frames per second, level L.
LightParams custom_params(const CustomLightSettings& settings);

// A profile's parameters without a screen, for estimates.
LightParams fixed_profile_params(SpeedProfile profile);

// The pixels that codes may occupy in a content area given in points: the
// whole width, the height less 140 points for the texts around the codes
// (at least 100 pixels), both cut to whole pixels.
struct PixelArea {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};
PixelArea code_area_pixels(double content_width, double content_height, double pixels_per_point);

// Parameters for a send-time estimate of the speed option `option`.
// `speed_setting` and `custom` are the stored settings: the custom option is
// estimated with the stored profile's fixed parameters unless the stored
// speed is custom too.
LightParams estimate_params(SpeedChoice option, PixelArea code_area, SpeedChoice speed_setting,
                            const CustomLightSettings& custom);

}  // namespace glint::codes
