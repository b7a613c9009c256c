#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/rgba_image.hpp"

namespace glint::media {

// A JPEG, PNG, WebP or GIF file (its first frame) as an upright colour
// image: the EXIF orientation of a JPEG is applied to the pixels. A picture
// of more than `max_pixels` pixels is refused from its header, before any
// pixel memory is taken; a damaged file gives an error, never a crash.
Result<RgbaImage> decode_rgba_picture(ByteView file, std::uint64_t max_pixels);

// The same for a file on disk (files above 256 MiB are refused unread).
Result<RgbaImage> read_rgba_picture(const std::filesystem::path& path, std::uint64_t max_pixels);

// The image laid over white where it is transparent, and made opaque.
RgbaImage laid_over_white(const RgbaImage& image);

// The image resampled to width × height (each at least 1) with a Lanczos
// filter of window 3, after it has been laid over white (the result is
// opaque); an image already of that size is returned as it is.
RgbaImage resize_rgba(const RgbaImage& image, int width, int height);

// The image shrunk so that its longer side is at most `max_side`, keeping
// its aspect; a smaller image is returned as it is.
RgbaImage fit_rgba(const RgbaImage& image, int max_side);

// The image as a baseline JPEG at `quality` (clamped to 1..100), laid over
// white where it is transparent, with no metadata (no EXIF, no colour
// profile).
Result<Bytes> encode_jpeg(const RgbaImage& image, int quality);

}  // namespace glint::media
