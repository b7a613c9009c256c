/*
 * Draws a grid of QR symbols into one RGBA image. Each symbol gets a square cell as wide as the
 * widest symbol plus a quiet zone on each side, scaled by pixels per module. The image starts
 * white and opaque, and only dark modules are painted, black.
 */
#include "glint/codes/frame_image.hpp"

#include <algorithm>
#include <cstring>

namespace glint::codes {

namespace {

constexpr auto kQuietZone = static_cast<std::uint32_t>(qr::kQuietZoneModules);

}  // namespace

void render_frame_image_into(RgbaImage& image, std::span<const qr::QrSymbol> codes, std::uint32_t columns,
                             std::uint32_t rows, std::uint32_t pixels_per_module) {
    std::uint32_t s = std::max<std::uint32_t>(pixels_per_module, 1);
    columns = std::max<std::uint32_t>(columns, 1);
    rows = std::max<std::uint32_t>(rows, 1);
    std::uint32_t n = 0;
    for (const auto& code : codes) n = std::max(n, code.width);
    // With the widest symbol 25 modules and quiet zone q, a cell is 25 + 2q modules, and the image
    // is columns times cell times s pixels wide.
    std::uint32_t cell = n + 2 * kQuietZone;

    image.width = columns * cell * s;
    image.height = rows * cell * s;
    std::size_t stride = std::size_t{image.width} * 4;
    image.rgba.assign(stride * image.height, 0xFF);

    // Symbols beyond columns times rows are not drawn; a narrower symbol sits at its cell's
    // top-left, inside the quiet zone.
    std::size_t shown = std::min<std::size_t>(codes.size(), std::size_t{columns} * rows);
    for (std::size_t i = 0; i < shown; ++i) {
        const qr::QrSymbol& code = codes[i];
        // A symbol with fewer than width squared module entries is skipped, leaving its cell
        // white.
        if (code.modules.size() < std::size_t{code.width} * code.width) continue;
        std::size_t left = (cell * (i % columns) + kQuietZone) * std::size_t{s};
        std::size_t top = (cell * (i / columns) + kQuietZone) * std::size_t{s};
        for (std::uint32_t y = 0; y < code.width; ++y) {
            // Draw one pixel row of this module row, then copy it down s − 1 times.
            std::uint8_t* first = image.rgba.data() + (top + std::size_t{y} * s) * stride + left * 4;
            const std::uint8_t* modules = code.modules.data() + std::size_t{y} * code.width;
            for (std::uint32_t x = 0; x < code.width; ++x) {
                if (modules[x] == 0) continue;
                std::uint8_t* pixel = first + std::size_t{x} * s * 4;
                for (std::uint32_t k = 0; k < s; ++k, pixel += 4) {
                    // Only RGB is cleared; alpha keeps the 0xFF of the fill.
                    pixel[0] = pixel[1] = pixel[2] = 0;
                }
            }
            std::size_t row_bytes = std::size_t{code.width} * s * 4;
            for (std::uint32_t k = 1; k < s; ++k) std::memcpy(first + k * stride, first, row_bytes);
        }
    }
}

RgbaImage render_frame_image(std::span<const qr::QrSymbol> codes, std::uint32_t columns, std::uint32_t rows,
                             std::uint32_t pixels_per_module) {
    RgbaImage image;
    render_frame_image_into(image, codes, columns, rows, pixels_per_module);
    return image;
}

}  // namespace glint::codes
