#pragma once

#include <cstdint>

#include "glint/base/core_error.hpp"
#include "glint/codes/light_params.hpp"

namespace glint::codes {

// Header interval of the screen sender: a header slot every 8 frames.
inline constexpr std::uint32_t kScreenHeaderInterval = 8;

// The RFC 6330 symbol size T that fits one symbol packet into a code of this
// version and level: capacity − 14, rounded down to a multiple of 8.
Result<std::uint16_t> symbol_size(int version, std::uint8_t level);

// Bytes per second the parameters put on screen when one slot in every
// `header_interval` frames carries the header; 0 for an unusable version.
double estimate_rate(const LightParams& params, std::uint32_t header_interval);

// Seconds to show a payload once, with a 15% margin for repeats.
double estimate_send_seconds(std::uint64_t payload_bytes, const LightParams& params);

}  // namespace glint::codes
