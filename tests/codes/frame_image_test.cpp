/*
 * Checks render_frame_image, which lays QR symbols out in a grid of cells. Each cell is the symbol
 * plus a 4-module white margin on every side, scaled by pixels per module. Dark modules are opaque
 * black and everything else is opaque white.
 */
#include "glint/codes/frame_image.hpp"

#include <gtest/gtest.h>

namespace glint::codes {
namespace {

// A filled symbol whose dark modules depend on seed, so neighbouring cells in a grid differ.
qr::QrSymbol pattern(std::uint32_t width, std::uint8_t seed) {
    qr::QrSymbol code;
    code.width = width;
    code.modules.resize(std::size_t{width} * width);
    for (std::size_t i = 0; i < code.modules.size(); ++i) code.modules[i] = ((i * 7 + seed) % 3) == 0;
    return code;
}

bool black(const RgbaImage& image, std::size_t x, std::size_t y) {
    const std::uint8_t* p = image.rgba.data() + (y * image.width + x) * 4;
    return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
}

bool white(const RgbaImage& image, std::size_t x, std::size_t y) {
    const std::uint8_t* p = image.rgba.data() + (y * image.width + x) * 4;
    return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
}

// Four symbols of width 97 in 2 by 2 cells at 4 pixels: (97 + 8) × 4 × 2 = 840 on each side, with
// 4 bytes per pixel.
TEST(FrameImage, SizeOfAGrid) {
    qr::QrSymbol v20 = pattern(97, 0);
    std::vector<qr::QrSymbol> codes(4, v20);
    RgbaImage image = render_frame_image(codes, 2, 2, 4);
    EXPECT_EQ(image.width, 840u);
    EXPECT_EQ(image.height, 840u);
    EXPECT_EQ(image.rgba.size(), 840u * 840u * 4u);
    // Zero pixels per module is read as one, zero columns as one.
    RgbaImage small = render_frame_image(std::span(codes).first(1), 0, 1, 0);
    EXPECT_EQ(small.width, 105u);
}

TEST(FrameImage, EveryPixelMatchesItsModule) {
    // cell = n + 8 adds the margin on both sides. Five codes in a 3 by 2 grid leave the sixth cell
    // blank.
    const std::uint32_t n = 21, s = 3, columns = 3, rows = 2, cell = n + 8;
    std::vector<qr::QrSymbol> codes;
    codes.reserve(5);
    for (std::uint8_t i = 0; i < 5; ++i) codes.push_back(pattern(n, i));  // last cell stays empty
    RgbaImage image = render_frame_image(codes, columns, rows, s);
    ASSERT_EQ(image.width, columns * cell * s);
    ASSERT_EQ(image.height, rows * cell * s);
    for (std::size_t y = 0; y < image.height; ++y) {
        for (std::size_t x = 0; x < image.width; ++x) {
            std::size_t column = x / (cell * s), row = y / (cell * s);
            std::size_t index = row * columns + column;
            // Module coordinates inside the cell, shifted by the 4-module margin, so negative
            // values or values of n and above fall in the white border.
            long mx = static_cast<long>((x / s) % cell) - 4, my = static_cast<long>((y / s) % cell) - 4;
            bool inside = mx >= 0 && my >= 0 && mx < static_cast<long>(n) && my < static_cast<long>(n);
            // A cell past the last code has no symbol, so all of it must be white.
            bool dark = inside && index < codes.size() &&
                        codes[index].dark(static_cast<std::uint32_t>(mx), static_cast<std::uint32_t>(my));
            ASSERT_TRUE(dark ? black(image, x, y) : white(image, x, y)) << x << "," << y;
        }
    }
}

// A 1 by 1 grid draws only the first code, so passing extra codes changes no pixel.
TEST(FrameImage, CodesBeyondTheGridAreLeftOut) {
    std::vector<qr::QrSymbol> codes(3, pattern(21, 1));
    RgbaImage one = render_frame_image(std::span(codes).first(1), 1, 1, 2);
    RgbaImage three = render_frame_image(codes, 1, 1, 2);
    EXPECT_EQ(one.rgba, three.rgba);
}

}  // namespace
}  // namespace glint::codes
