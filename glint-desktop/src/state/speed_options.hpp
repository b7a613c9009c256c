#pragma once

#include <array>
#include <string_view>

namespace glint::desktop {

// A speed profile for codes as the choosers on Ready and Settings offer it.
struct SpeedOption {
    std::string_view value;  // stored in the `speed` setting
    std::string_view label;
    std::string_view description;
};

// In the order the choosers show them. Any other stored speed is a custom profile.
inline constexpr std::array<SpeedOption, 4> kSpeedOptions = {{
    {"reliable", "Reliable", "One or two large codes. Any camera, even hand-held"},
    {"balanced", "Balanced", "One or two denser codes. Prop the phone"},
    {"turbo", "Turbo", "Up to four dense codes. Steady camera, close to the screen"},
    {"max", "Max", "As many codes as the window holds. Steady, close, bright"},
}};

// The stored value of the custom profile, whose parameters are set in Settings.
inline constexpr std::string_view kCustomSpeed = "custom";

}  // namespace glint::desktop
