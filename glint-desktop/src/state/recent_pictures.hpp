#pragma once

#include <filesystem>
#include <optional>

#include "glint/base/bytes.hpp"
#include "glint/base/rgba_image.hpp"
#include "state/job_event.hpp"

namespace glint::desktop {

// Sides of the pictures the recent list and the Received page show.
inline constexpr int kThumbnailSide = 256;
inline constexpr int kPreviewSide = 1600;

// A PNG, JPEG, GIF or WebP file decoded and reduced to fit in
// max_side × max_side pixels, keeping its proportions.
Outcome<RgbaImage> read_fitted_picture(const std::filesystem::path& file, int max_side);

// The thumbnail of a picture file as PNG bytes; nothing when it cannot be read.
std::optional<Bytes> thumbnail_png(const std::filesystem::path& file);

}  // namespace glint::desktop
