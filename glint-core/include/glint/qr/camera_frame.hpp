#pragma once

#include <cstddef>
#include <cstdint>

#include "glint/base/bytes.hpp"

namespace glint::qr {

// One grey image: 8-bit luma, one byte per pixel, row-major, rows end to
// end without padding. What a camera, a picture or a video hands the code
// finder, and what the finder's image operations work on.
struct CameraFrame {
    int width = 0;
    int height = 0;
    Bytes pixels;
    // A picture the user handed in (a scan, a photo), not a frame of a live
    // camera or a video: only such a picture may be searched as a page,
    // without the camera's time budget.
    bool still = false;
    // A frame read from a file (a picture or a video frame), not taken by a
    // live camera: searched within a budget counted in work instead of the
    // clock, so that the same file gives the same codes at any machine load.
    bool recorded = false;

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The finder's working images (crops, blurred and turned copies of a
// camera frame) are the same kind of image under the name of their use.
using GreyImage = CameraFrame;

}  // namespace glint::qr
