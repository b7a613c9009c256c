#pragma once

#include <cstdint>

namespace glint::cli {

// Frames `glint encode` writes when --frames is not given: the first pass and
// a tenth more (rounded up) for codes a camera misses.
inline std::uint64_t default_encode_frames(std::uint64_t first_pass) { return first_pass + (first_pass + 9) / 10; }

}  // namespace glint::cli
