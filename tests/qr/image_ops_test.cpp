/*
 * Checks the grey-image operations (box downscaling, cropping, 3 × 3 blur, sharpening, 2×
 * enlargement, quarter turn and inversion) against small hand-worked images. Several are also
 * checked against a per-pixel reference that the test recomputes on seeded random images. The two
 * helpers build images from literal pixel lists or from a seeded mt19937, so every run sees the
 * same data. The references pin down exact integer behaviour: truncating division, clamping at the
 * edges and index mapping. Any change to rounding in the operations therefore shows up here.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "glint/qr/image_ops.hpp"

namespace glint::qr {
namespace {

// The literal lists below give width × height values in row-major order, and the expected results
// index them that way.
GreyImage image_of(int width, int height, std::vector<std::uint8_t> pixels) {
    return GreyImage{width, height, std::move(pixels)};
}

GreyImage random_image(int width, int height, std::uint32_t seed) {
    // Each pixel is the low 8 bits of one mt19937 draw, so a given seed always yields the same
    // image and a failure can be reproduced.
    std::mt19937 random(seed);
    GreyImage image{width, height, Bytes(static_cast<std::size_t>(width) * height)};
    for (auto& p : image.pixels) p = static_cast<std::uint8_t>(random());
    return image;
}

TEST(BoxDownscale, AveragesEachBoxRoundingDown) {
    // 4 × 2 → 2 × 1: boxes are columns {0,1} and {2,3}, both rows.
    const GreyImage source = image_of(4, 2, {0, 1, 10, 20, 2, 2, 30, 41});
    const GreyImage target = box_downscale(source, 2, 1);
    ASSERT_EQ(target.width, 2);
    ASSERT_EQ(target.height, 1);
    EXPECT_EQ(target.pixels, (Bytes{1, 25}));  // 5 / 4 = 1, 101 / 4 = 25
}

TEST(BoxDownscale, UnevenBoxesCoverEverySourcePixelOnce) {
    // 5 columns into 2: [0, 2) and [2, 5).
    const GreyImage source = image_of(5, 1, {10, 20, 30, 40, 50});
    // Box bounds come from x × 5 / 2, which gives 0, 2 and 5, so the means are (10 + 20) / 2 = 15
    // and (30 + 40 + 50) / 3 = 40.
    EXPECT_EQ(box_downscale(source, 2, 1).pixels, (Bytes{15, 40}));
    // Growing is allowed: each target box holds at least one source pixel.
    EXPECT_EQ(box_downscale(image_of(2, 1, {7, 9}), 4, 1).pixels, (Bytes{7, 7, 9, 9}));
}

TEST(BoxDownscale, MatchesTheDirectMeanOnRandomImages) {
    const GreyImage source = random_image(37, 23, 5);
    // The sizes cover a heavy reduction, one pixel fewer each way, the whole image averaged into
    // one pixel, and an unchanged width with only the rows reduced.
    for (const auto& [w, h] : {std::pair{10, 7}, std::pair{36, 22}, std::pair{1, 1}, std::pair{37, 5}}) {
        const GreyImage target = box_downscale(source, w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // The reference box for column x spans source columns x × 37 / w up to (x + 1) ×
                // 37 / w, widened to at least one column. For w = 10 and x = 3 this is columns 11
                // to 13.
                const int x0 = x * 37 / w, x1 = std::max((x + 1) * 37 / w, x0 + 1);
                const int y0 = y * 23 / h, y1 = std::max((y + 1) * 23 / h, y0 + 1);
                int sum = 0;
                for (int sy = y0; sy < y1; ++sy)
                    for (int sx = x0; sx < x1; ++sx) sum += source.at(sx, sy);
                // Integer division truncates, so the operation must round down, not to nearest.
                ASSERT_EQ(target.at(x, y), sum / ((x1 - x0) * (y1 - y0))) << w << "x" << h << " at " << x << "," << y;
            }
        }
    }
}

TEST(Crop, TakesTheRectangleAndClipsAtTheEdges) {
    const GreyImage source = image_of(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const GreyImage inner = crop(source, 1, 1, 2, 2);
    EXPECT_EQ(inner.width, 2);
    EXPECT_EQ(inner.pixels, (Bytes{5, 6, 8, 9}));
    // A 10 × 10 rectangle starting at (−1, 2) is cut to the image: only row 2, columns 0 to 2,
    // remain, giving 3 × 1.
    const GreyImage clipped = crop(source, -1, 2, 10, 10);
    EXPECT_EQ(clipped.width, 3);
    EXPECT_EQ(clipped.height, 1);
    EXPECT_EQ(clipped.pixels, (Bytes{7, 8, 9}));
    // A rectangle wholly outside the image yields an empty result rather than an error.
    EXPECT_TRUE(crop(source, 5, 5, 2, 2).pixels.empty());
}

TEST(Blur, IsTheClampedNineNeighbourMean) {
    const GreyImage source = random_image(9, 6, 11);
    const GreyImage blurred = blur3x3(source);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 9; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sum += source.at(std::clamp(x + dx, 0, 8), std::clamp(y + dy, 0, 5));
            ASSERT_EQ(blurred.at(x, y), sum / 9) << x << "," << y;
        }
    }
    // A single pixel blurs to itself.
    EXPECT_EQ(blur3x3(image_of(1, 1, {200})).pixels, (Bytes{200}));
}

TEST(Sharpen, SteepensASoftEdgeAndKeepsFlatAreas) {
    // A step from 50 to 200 between columns 5 and 6, then softened.
    Bytes step;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) step.push_back(x < 6 ? 50 : 200);
    // Blurring spreads the 150-level jump over the neighbouring columns, which gives sharpen a
    // soft edge to steepen.
    const GreyImage soft = blur3x3(image_of(12, 4, step));
    const GreyImage sharp = sharpen(soft);
    auto steepest = [](const GreyImage& image) {
        int most = 0;
        // The largest difference between adjacent pixels along row 1.
        for (int x = 0; x + 1 < image.width; ++x) most = std::max(most, std::abs(image.at(x + 1, 1) - image.at(x, 1)));
        return most;
    };
    EXPECT_GT(steepest(sharp), steepest(soft));
    // Away from the edge the levels stay where they were.
    EXPECT_EQ(sharp.at(1, 2), 50);
    EXPECT_EQ(sharp.at(10, 2), 200);
    // Overshoot at full contrast clamps instead of wrapping around.
    Bytes checks;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) checks.push_back((x + y) % 2 == 0 ? 0 : 255);
    // Equality needs every pixel to end at exactly 0 or 255, which holds only if results past
    // either limit are cut to it.
    EXPECT_EQ(sharpen(image_of(5, 5, checks)).pixels, checks);
}

TEST(Enlarge, SamplesBilinearlyAtQuarterOffsets) {
    const GreyImage source = random_image(5, 4, 3);
    const GreyImage big = enlarge2x(source);
    ASSERT_EQ(big.width, 10);
    ASSERT_EQ(big.height, 8);
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 10; ++i) {
            // Output pixel i maps back to source coordinate (i + 0.5) / 2 − 0.5, that is −0.25,
            // 0.25, 0.75 and so on. For {0, 255}, i = 1 gives 0.75 × 0 + 0.25 × 255 = 63.75, and i
            // = 0 clamps onto the edge pixel.
            const double sx = (i + 0.5) * 0.5 - 0.5, sy = (j + 0.5) * 0.5 - 0.5;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            auto px = [&](int x, int y) { return double(source.at(std::clamp(x, 0, 4), std::clamp(y, 0, 3))); };
            const double v = (1 - fx) * (1 - fy) * px(x0, y0) + fx * (1 - fy) * px(x0 + 1, y0) +
                             (1 - fx) * fy * px(x0, y0 + 1) + fx * fy * px(x0 + 1, y0 + 1);
            // The result is truncated, not rounded, after clamping to 0 to 255.
            ASSERT_EQ(big.at(i, j), static_cast<int>(std::clamp(v, 0.0, 255.0))) << i << "," << j;
        }
    }
    // 0 and 255 side by side: 3/4 and 1/4 mixes, truncated.
    EXPECT_EQ(enlarge2x(image_of(2, 1, {0, 255})).pixels, (Bytes{0, 63, 191, 255, 0, 63, 191, 255}));
}

TEST(QuarterTurn, MovesPixelXYToHeightMinusOneMinusYX) {
    // 3 × 2:  1 2 3      turned (2 × 3):  4 1
    //         4 5 6                       5 2
    //                                     6 3
    const GreyImage turned = quarter_turn(image_of(3, 2, {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(turned.width, 2);
    EXPECT_EQ(turned.height, 3);
    // The target width equals the source height, and each target row is one source column read
    // from bottom to top.
    EXPECT_EQ(turned.pixels, (Bytes{4, 1, 5, 2, 6, 3}));
}

// Each level v becomes 255 − v.
TEST(Invert, MirrorsEveryLevel) { EXPECT_EQ(invert(image_of(3, 1, {0, 100, 255})).pixels, (Bytes{255, 155, 0})); }

}  // namespace
}  // namespace glint::qr
