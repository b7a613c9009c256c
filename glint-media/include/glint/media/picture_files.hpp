#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/rgba_image.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::media {

// Largest picture accepted from a file, so that a forged header cannot make
// the reader allocate without bound.
inline constexpr std::uint64_t kLargestPicturePixels = 100'000'000;

// Largest picture file read into memory.
inline constexpr std::uint64_t kLargestPictureFileBytes = 256ull << 20;

// True when the bytes start like a PNG or a JPEG file.
bool looks_like_picture(ByteView head);

// The bytes of a PNG or JPEG file as a grey image (its luma); `name` is the
// file's name in error messages.
Result<qr::CameraFrame> decode_grey_picture(ByteView file, std::string_view name);

// A PNG or JPEG file as a grey image (its luma).
Result<qr::CameraFrame> read_grey_picture(const std::filesystem::path& path);

// A black-and-white image (a frame of codes) as an 8-bit grey PNG file,
// from its red channel: nothing is lost and the file is a quarter of the
// size of a colour one.
Result<Bytes> grey_png_of(const RgbaImage& image);

// A colour image as an 8-bit RGBA PNG file (thumbnails).
Result<Bytes> rgba_png_of(const RgbaImage& image);

}  // namespace glint::media
