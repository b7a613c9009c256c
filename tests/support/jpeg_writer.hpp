#pragma once

// JPEG files of grey images, for tests and benchmarks of the picture reader
// and of the code finder on compressed camera images.

#include "glint/base/bytes.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::testing {

enum class JpegScans {
    baseline,  // one sequential scan
    progressive,  // libjpeg's usual progressive scans
    every_bit,  // one scan per coefficient and bit: 569 scans
};

// `image` as a JPEG file at `quality` (1..100).
Bytes grey_jpeg(const qr::CameraFrame& image, int quality = 75, JpegScans scans = JpegScans::baseline);

// `image` compressed at `quality` and decoded again, as a camera's MJPEG
// stream hands it on.
qr::CameraFrame through_jpeg(const qr::CameraFrame& image, int quality);

}  // namespace glint::testing
