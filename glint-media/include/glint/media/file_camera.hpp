#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "glint/media/camera_source.hpp"

namespace glint::media {

// A video file or a folder of pictures played as a camera, 30 frames per
// second, from the start again after the last frame (a camera keeps filming
// a screen that keeps showing codes).
std::expected<std::unique_ptr<CameraSource>, std::string> open_file_camera(const std::filesystem::path& path);

}  // namespace glint::media
