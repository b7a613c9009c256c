#pragma once

#include <memory>
#include <string>

#include "glint/base/core_error.hpp"
#include "glint/media/camera_source.hpp"

namespace glint::media {

// A region of the X11 screen filmed as a camera, grabbed through the shared
// memory extension at up to 30 frames per second. Lets codes shown in a
// virtual machine, a remote desktop or a video call on this very screen be
// received, and lets tests close the loop between two windows.
Result<std::unique_ptr<CameraSource>> open_screen_camera(const ScreenRegion& region);

}  // namespace glint::media
