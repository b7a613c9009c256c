/*
 * Rasterises the window icon in software. Each pixel is split into 16 sub-samples, and sample()
 * classifies each one by its signed distance to rounded rectangles in a fixed 256-point design.
 * The results are averaged into a colour and a coverage alpha per pixel.
 */
#include "window/icon.hpp"

#include <algorithm>
#include <cmath>

namespace glint::desktop {

namespace {

struct Colour {
    float r, g, b;
};
constexpr Colour kPlate{20, 27, 35};
constexpr Colour kAccent{200, 245, 66};
constexpr Colour kLight{244, 247, 250};

// Distance-based coverage of a rounded rectangle: inside when negative.
float rounded_box(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    const float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
    const float dx = std::max(std::abs(x - cx) - hx, 0.0f), dy = std::max(std::abs(y - cy) - hy, 0.0f);
    // Example: the plate box 8..248 with radius 56 gives -56 at its centre (128, 128), which is
    // inside. At the corner (8, 8) it gives about 23, which is outside, so the square's corners
    // come out round.
    return std::sqrt(dx * dx + dy * dy) - radius;
}

// The colour and opacity at a point of the icon.
std::pair<Colour, float> sample(float x, float y) {
    if (rounded_box(x, y, 8, 8, 248, 248, 56) > 0) return {kPlate, 0.0f};
    // Finder marks: a ring and a centre square, in three corners.
    const float marks[3][2] = {{40, 40}, {148, 40}, {40, 148}};
    for (const auto& m : marks) {
        const float x0 = m[0], y0 = m[1];
        // Each mark spans 68 points. The centre square from +22 to +46 is tested first, then the
        // ring between the outer box and the inner box inset by 12.
        if (rounded_box(x, y, x0 + 22, y0 + 22, x0 + 46, y0 + 46, 5) <= 0) return {kAccent, 1.0f};
        const bool outer = rounded_box(x, y, x0, y0, x0 + 68, y0 + 68, 14) <= 0;
        const bool inner = rounded_box(x, y, x0 + 12, y0 + 12, x0 + 56, y0 + 56, 6) <= 0;
        if (outer && !inner) return {kAccent, 1.0f};
    }
    // Data modules in the fourth corner, like a code being read.
    const int modules[][2] = {{0, 0}, {2, 0}, {1, 1}, {3, 1}, {0, 2}, {2, 2}, {3, 3}, {1, 3}};
    for (const auto& m : modules) {
        // A 4 × 4 grid of 13-point squares on a 17-point step from 152 leaves 4-point gaps. Only
        // the eight listed cells are filled, and only cell (3, 3) takes the accent colour.
        const float x0 = 152 + m[0] * 17.0f, y0 = 152 + m[1] * 17.0f;
        if (rounded_box(x, y, x0, y0, x0 + 13, y0 + 13, 3) <= 0)
            return {m[0] == 3 && m[1] == 3 ? kAccent : kLight, 1.0f};
    }
    return {kPlate, 1.0f};
}

}  // namespace

std::vector<std::uint8_t> draw_icon() {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(kIconSize) * kIconSize * 4);
    constexpr int samples = 4;  // 4 × 4 samples per pixel smooth the edges
    for (int py = 0; py < kIconSize; ++py) {
        for (int px = 0; px < kIconSize; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const auto [colour, alpha] = sample(px + (sx + 0.5f) / samples, py + (sy + 0.5f) / samples);
                    r += colour.r * alpha;
                    g += colour.g * alpha;
                    b += colour.b * alpha;
                    a += alpha;
                }
            }
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(py) * kIconSize + px) * 4];
            const float n = samples * samples;
            if (a > 0) {
                // Colour is averaged over the covered samples only, so an edge pixel keeps the
                // shape's colour instead of fading toward black. With no coverage the RGB bytes
                // stay zero.
                out[0] = static_cast<std::uint8_t>(std::lround(r / a));
                out[1] = static_cast<std::uint8_t>(std::lround(g / a));
                out[2] = static_cast<std::uint8_t>(std::lround(b / a));
            }
            // Alpha is the covered share of samples: 4 of 16 gives 255 × 4 / 16 = 63.75, stored as
            // 64.
            out[3] = static_cast<std::uint8_t>(std::lround(255.0f * a / n));
        }
    }
    return rgba;
}

}  // namespace glint::desktop
