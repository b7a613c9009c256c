#pragma once

#include <cstdint>
#include <vector>

namespace glint::desktop {

inline constexpr int kIconSize = 256;

// The window icon, 256 × 256 8-bit RGBA: three code finder marks and a
// scatter of modules on a dark rounded square.
std::vector<std::uint8_t> draw_icon();

}  // namespace glint::desktop
