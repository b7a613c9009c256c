#pragma once

#include <cstdint>

#include "glint/base/bytes.hpp"

namespace glint::qr {

// One grey camera image: 8-bit luma, width × height bytes, rows end to end
// without padding. Flows from the camera to the code finder.
struct CameraFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes luma;
};

}  // namespace glint::qr
