#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "glint/base/core_error.hpp"
#include "glint/media/camera_source.hpp"

namespace glint::media {

// A video file or a folder of pictures played as a camera, 30 frames per
// second, from the start again after the last frame (a camera keeps filming
// a screen that keeps showing codes).
Result<std::unique_ptr<CameraSource>> open_file_camera(const std::filesystem::path& path);

}  // namespace glint::media
