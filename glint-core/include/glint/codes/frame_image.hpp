#pragma once

#include <cstdint>
#include <span>

#include "glint/base/rgba_image.hpp"
#include "glint/qr/qr_code.hpp"

namespace glint::codes {

// Pixels per module of the frames a screen sender shows: the window scales
// the image only by whole physical pixels, so modules stay sharp.
inline constexpr std::uint32_t kScreenPixelsPerModule = 4;

// Draws codes on a grid of `columns` × `rows` square cells of n + 8 modules
// (n: the widest code's module count), each code inset by a 4-module white
// quiet zone, at `pixels_per_module` pixels per module (0 is read as 1).
// Code i goes to column i mod columns, row i / columns; codes beyond the grid
// are left out. Dark modules are black, everything else white.
RgbaImage render_frame_image(std::span<const qr::QrSymbol> codes, std::uint32_t columns, std::uint32_t rows,
                             std::uint32_t pixels_per_module);

// The same into an existing image, reusing its buffer.
void render_frame_image_into(RgbaImage& image, std::span<const qr::QrSymbol> codes, std::uint32_t columns,
                             std::uint32_t rows, std::uint32_t pixels_per_module);

}  // namespace glint::codes
