#pragma once

#include <cmath>
#include <cstdint>

namespace glint::cli {

// Frames `glint encode` writes when --frames is not given: enough that a
// camera missing 1 frame in 10 at random still gets the first pass and one
// frame more, with odds of 99 in 100 or better for every size: a ninth more
// for the loss itself, the square root of the first pass for the spread of
// the losses, and one frame. (A tenth more alone fails more often than not.)
inline std::uint64_t default_encode_frames(std::uint64_t first_pass) {
    const auto spread = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(first_pass))));
    return first_pass + (first_pass + 8) / 9 + spread + 1;
}

}  // namespace glint::cli
