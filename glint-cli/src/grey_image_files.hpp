#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "glint/base/bytes.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::cli {

// Largest picture accepted from a file, so that a forged header cannot make
// the reader allocate without bound.
inline constexpr std::uint64_t kLargestPicturePixels = 100'000'000;

// True when the bytes start like a PNG or a JPEG file.
bool looks_like_picture(ByteView head);

// A PNG or JPEG file as a grey image (its luma).
std::expected<qr::CameraFrame, std::string> read_grey_picture(const std::filesystem::path& path);

}  // namespace glint::cli
