#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "glint/base/bytes.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::media {

// The pixel layouts taken from a camera. Grey-only layouts are never asked for.
enum class PixelFormat : std::uint8_t { Mjpeg, Yuyv, Nv12, Rgb24, Bgr24 };

// The grey value of a colour: (77 R + 150 G + 29 B) >> 8.
constexpr std::uint8_t luma_of(unsigned r, unsigned g, unsigned b) {
    return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b) >> 8);
}

// The grey image of one camera buffer of `width` × `height` pixels, whose
// rows are `stride` bytes apart (0: packed rows; ignored for MJPEG). YUYV
// and NV12 go through RGB (BT.601, studio range) before the grey value is
// taken. Nothing when the buffer is too short or does not decode.
std::optional<qr::CameraFrame> luma_from_buffer(PixelFormat format, ByteView buffer, int width, int height,
                                                std::size_t stride = 0);

}  // namespace glint::media
