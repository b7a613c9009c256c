#pragma once

#include <cstdint>

#include "glint/base/bytes.hpp"

namespace glint {

// A colour image: 4 bytes per pixel (red, green, blue, alpha), row-major,
// rows end to end without padding. Frames of codes and tickets are drawn
// into it; the window shows decoded photos in it.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes rgba;
};

}  // namespace glint
