/*
 * Builds test inputs: deterministic pseudo-random payloads with a fixed prefix, grey frames of
 * level-L symbols drawn by the code renderer, and plain canvases onto which such frames are pasted
 * with clipping. Capacity lookups and encoding failures are turned into std::invalid_argument, so
 * a bad setup stops the test at once.
 */
#include "support/camera_images.hpp"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "glint/codes/frame_image.hpp"
#include "glint/qr/qr_code.hpp"

namespace glint::testing {

Bytes packet_like_payload(int index, std::size_t length) {
    Bytes payload(length);
    // Seeded from the index alone, so the same index and length always give the same bytes.
    std::mt19937 random(static_cast<std::uint32_t>(index) * 7919u + 17u);
    for (auto& b : payload) b = static_cast<std::uint8_t>(random());
    const Bytes magic{'G', 'P', 'F', '1', 1, 1};
    // The prefix is cut to the length, so payloads shorter than six bytes hold only part of it.
    std::copy_n(magic.begin(), std::min(magic.size(), length), payload.begin());
    return payload;
}

std::size_t capacity_at_level_l(int version) {
    const auto capacity = qr::qr_capacity(version, qr::kEccL);
    if (!capacity) throw std::invalid_argument(capacity.error().message());
    return *capacity;
}

qr::GreyImage draw_frame(const std::vector<Bytes>& payloads, int version, int columns, int module_pixels) {
    std::vector<qr::QrSymbol> codes;
    for (const Bytes& payload : payloads) {
        auto code = qr::encode_code(payload, version, qr::kEccL);
        if (!code) throw std::invalid_argument(code.error().message());
        codes.push_back(std::move(*code));
    }
    // Rounds up, so 5 payloads in 2 columns need 3 rows.
    const auto rows = static_cast<std::uint32_t>((payloads.size() + columns - 1) / columns);
    const RgbaImage rgba = codes::render_frame_image(codes, static_cast<std::uint32_t>(columns), rows,
                                                     static_cast<std::uint32_t>(module_pixels));
    return grey_of(rgba);
}

qr::GreyImage blank_canvas(int width, int height, std::uint8_t level) {
    return qr::GreyImage{width, height, Bytes(static_cast<std::size_t>(width) * height, level)};
}

// The canvas is taken by value and the changed copy is returned. Pixels landing outside the canvas
// are skipped, not wrapped.
qr::GreyImage paste(qr::GreyImage canvas, const qr::GreyImage& image, int x, int y) {
    for (int row = 0; row < image.height; ++row) {
        for (int col = 0; col < image.width; ++col) {
            const int cx = x + col;
            const int cy = y + row;
            if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
            canvas.pixels[static_cast<std::size_t>(cy) * canvas.width + cx] = image.at(col, row);
        }
    }
    return canvas;
}

}  // namespace glint::testing
