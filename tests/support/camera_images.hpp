#pragma once

// Test fixtures: frames of codes drawn by our own encoder and renderer, and
// canvases to place them on.

#include <cstdint>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/qr/image_ops.hpp"
#include "support/camera_shot.hpp"

namespace glint::testing {

// A light-packet-like binary payload ("GPF1", then bytes that depend on
// `index`) of `length` bytes.
Bytes packet_like_payload(int index, std::size_t length);

// Byte-mode capacity at level L.
std::size_t capacity_at_level_l(int version);

// A frame of codes at `version`, level L, as the code display draws it:
// each code in a square cell of (modules + 8) modules with a 4-module white
// quiet zone, `module_pixels` pixels per module, codes in row-major order.
qr::GreyImage draw_frame(const std::vector<Bytes>& payloads, int version, int columns, int module_pixels);

qr::GreyImage blank_canvas(int width, int height, std::uint8_t level);
// `image` pasted onto `canvas` at (x, y), clipped.
qr::GreyImage paste(qr::GreyImage canvas, const qr::GreyImage& image, int x, int y);

}  // namespace glint::testing
