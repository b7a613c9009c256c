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
    {codes::SpeedChoice::Reliable, "Reliable", "One or two large codes. Any camera, even hand-held"},
    {codes::SpeedChoice::Balanced, "Balanced", "One or two denser codes. Prop the phone"},
    {codes::SpeedChoice::Turbo, "Turbo", "Up to four dense codes. Steady camera, close to the screen"},
    {codes::SpeedChoice::Max, "Max", "As many codes as the window holds. Steady, close, bright"},
}};

}  // namespace glint::desktop
