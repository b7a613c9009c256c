#pragma once

#include <array>
#include <string_view>

#include "glint/codes/profiles.hpp"

namespace glint::desktop {

// A speed profile for codes as the choosers on Ready and Settings offer it.
struct SpeedOption {
    codes::SpeedChoice value;
    std::string_view label;
    std::string_view description;
};

// The four profiles in the order the choosers show them; Settings adds
// Custom after them.
inline constexpr std::array<SpeedOption, 4> kSpeedOptions = {{
    {codes::SpeedChoice::Reliable, "Reliable", "Any camera, even hand-held"},
    {codes::SpeedChoice::Balanced, "Balanced", "About 2.5x faster. Prop the phone"},
    {codes::SpeedChoice::Turbo, "Turbo", "About 15x faster. Steady camera, close to the screen"},
    {codes::SpeedChoice::Max, "Max", "The whole window becomes code. Steady, close, bright"},
}};

}  // namespace glint::desktop
