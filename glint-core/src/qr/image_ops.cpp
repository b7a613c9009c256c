/*
 * Greyscale image operations: area-averaging resize, clamped crop, 3×3 box blur, sharpening, 2×
 * interpolated enlargement, clockwise quarter turn and inversion. Each takes its source by
 * reference and returns a new row-major image with one byte per pixel. All but invert and sharpen
 * start from blank(), directly or through blur3x3. Edge pixels are handled by clamping neighbour
 * indices to the image, not by padding.
 */
#include "glint/qr/image_ops.hpp"

#include <algorithm>
#include <vector>

namespace glint::qr {
namespace {

// Negative sizes become zero, so a bad target size gives an empty image and the callers' loops do
// nothing, rather than failing to allocate.
GreyImage blank(int width, int height) {
    GreyImage image;
    image.width = std::max(width, 0);
    image.height = std::max(height, 0);
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    return image;
}

// Source range [begin, end) that target index i covers when `source_size`
// pixels shrink to `target_size`.
struct Span {
    std::int64_t begin;
    std::int64_t end;
};

// Shrinking 10 pixels to 4 gives [0,2), [2,5), [5,7), [7,10). When enlarging, the begin + 1 floor
// keeps each span one pixel wide: 3 to 5 gives [0,1), [0,1), [1,2), [1,2), [2,3). The final min
// keeps both ends inside the source.
Span box_span(std::int64_t i, std::int64_t source_size, std::int64_t target_size) {
    const std::int64_t begin = i * source_size / target_size;
    const std::int64_t end = std::max((i + 1) * source_size / target_size, begin + 1);
    return {std::min(begin, source_size), std::min(end, source_size)};
}

}  // namespace

// Also works for enlarging, where each output pixel copies one source pixel. Column spans are
// worked out once; then, for each target row, the source rows it covers are summed into one total
// per source column, and each target pixel adds the totals in its column span. 64-bit sums keep
// large spans of 255s from overflowing.
GreyImage box_downscale(const GreyImage& source, int target_width, int target_height) {
    GreyImage target = blank(target_width, target_height);
    if (target.pixels.empty() || source.pixels.empty()) return target;

    std::vector<Span> columns(static_cast<std::size_t>(target.width));
    for (int x = 0; x < target.width; ++x) columns[x] = box_span(x, source.width, target.width);

    std::vector<std::uint64_t> column_sums(static_cast<std::size_t>(source.width));
    for (int y = 0; y < target.height; ++y) {
        const Span rows = box_span(y, source.height, target.height);
        std::ranges::fill(column_sums, 0);
        for (std::int64_t sy = rows.begin; sy < rows.end; ++sy) {
            const std::uint8_t* row = source.pixels.data() + sy * source.width;
            for (int sx = 0; sx < source.width; ++sx) column_sums[sx] += row[sx];
        }
        std::uint8_t* out = target.pixels.data() + static_cast<std::size_t>(y) * target.width;
        const std::uint64_t row_count = static_cast<std::uint64_t>(rows.end - rows.begin);
        for (int x = 0; x < target.width; ++x) {
            const Span span = columns[x];
            std::uint64_t sum = 0;
            for (std::int64_t sx = span.begin; sx < span.end; ++sx) sum += column_sums[sx];
            const std::uint64_t count = row_count * static_cast<std::uint64_t>(span.end - span.begin);
            // The mean is truncated, not rounded.
            out[x] = count == 0 ? 0 : static_cast<std::uint8_t>(sum / count);
        }
    }
    return target;
}

// Whatever part of the rectangle lies outside the source is cut off. For example, x = −10 and
// width 30 on a 100-wide image give columns 0 to 19. x + width is formed in 64 bits so that large
// widths cannot overflow int, and a negative width gives an empty image.
GreyImage crop(const GreyImage& source, int x, int y, int width, int height) {
    const int x0 = std::clamp(x, 0, source.width);
    const int y0 = std::clamp(y, 0, source.height);
    const int x1 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{x} + width, x0, source.width));
    const int y1 = static_cast<int>(std::clamp<std::int64_t>(std::int64_t{y} + height, y0, source.height));
    GreyImage target = blank(x1 - x0, y1 - y0);
    for (int row = 0; row < target.height; ++row) {
        const auto from = source.pixels.begin() + static_cast<std::ptrdiff_t>(y0 + row) * source.width + x0;
        std::copy_n(from, target.width, target.pixels.begin() + static_cast<std::ptrdiff_t>(row) * target.width);
    }
    return target;
}

GreyImage blur3x3(const GreyImage& source) {
    GreyImage target = blank(source.width, source.height);
    if (target.pixels.empty()) return target;
    const int w = source.width;
    const int h = source.height;

    // Horizontal sums of three first, then three of those vertically: the
    // same nine clamped neighbours as the direct sum.
    std::vector<std::uint16_t> across(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = source.pixels.data() + static_cast<std::size_t>(y) * w;
        std::uint16_t* out = across.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            // Three bytes sum to at most 765, which fits the 16-bit row. Out-of-range neighbours
            // repeat the edge pixel.
            out[x] = static_cast<std::uint16_t>(row[std::max(x - 1, 0)] + row[x] + row[std::min(x + 1, w - 1)]);
        }
    }
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* above = across.data() + static_cast<std::size_t>(std::max(y - 1, 0)) * w;
        const std::uint16_t* here = across.data() + static_cast<std::size_t>(y) * w;
        const std::uint16_t* below = across.data() + static_cast<std::size_t>(std::min(y + 1, h - 1)) * w;
        std::uint8_t* out = target.pixels.data() + static_cast<std::size_t>(y) * w;
        // The nine-pixel total is at most 2295; the division truncates.
        for (int x = 0; x < w; ++x) out[x] = static_cast<std::uint8_t>((above[x] + here[x] + below[x]) / 9);
    }
    return target;
}

// Computes s + 2·(s − blur): a pixel is pushed away from its neighbours' mean. For example, s =
// 200 and blur 150 give 300, clamped to 255. The result has the source's size because blur3x3
// keeps it.
GreyImage sharpen(const GreyImage& source) {
    GreyImage target = blur3x3(source);
    for (std::size_t i = 0; i < target.pixels.size(); ++i) {
        const int value = 3 * source.pixels[i] - 2 * target.pixels[i];
        target.pixels[i] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
    }
    return target;
}

GreyImage enlarge2x(const GreyImage& source) {
    GreyImage target = blank(source.width * 2, source.height * 2);
    if (target.pixels.empty()) return target;
    const int w = source.width;
    const int h = source.height;
    const int tw = target.width;

    // Output index 2m samples m − 0.25 (weights 1/4 on m − 1, 3/4 on m);
    // 2m + 1 samples m + 0.25 (3/4 on m, 1/4 on m + 1), neighbours clamped.
    // All weights are sixteenths, so integer arithmetic gives the exact
    // truncated value. Each source row is interpolated across once (in
    // quarters), then pairs of those rows are mixed down.
    std::vector<std::uint16_t> across(static_cast<std::size_t>(tw) * h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = source.pixels.data() + static_cast<std::size_t>(y) * w;
        std::uint16_t* out = across.data() + static_cast<std::size_t>(y) * tw;
        // Index 0 samples −0.25, whose left neighbour is clamped to pixel 0, so it is pixel 0
        // alone, times the four quarters. In the loop, 2m − 1 samples (m − 1) + 0.25 and 2m
        // samples m − 0.25. For example, a row 0, 100 becomes 0, 100, 300, 400 in quarters.
        out[0] = static_cast<std::uint16_t>(4 * row[0]);
        for (int m = 1; m < w; ++m) {
            out[2 * m - 1] = static_cast<std::uint16_t>(3 * row[m - 1] + row[m]);
            out[2 * m] = static_cast<std::uint16_t>(row[m - 1] + 3 * row[m]);
        }
        out[2 * w - 1] = static_cast<std::uint16_t>(4 * row[w - 1]);
    }
    for (int j = 0; j < target.height; ++j) {
        const int m = j / 2;
        // The nearer source row weighs 3, the other 1.
        const int other = j % 2 == 0 ? std::max(m - 1, 0) : std::min(m + 1, h - 1);
        const std::uint16_t* near = across.data() + static_cast<std::size_t>(m) * tw;
        const std::uint16_t* far = across.data() + static_cast<std::size_t>(other) * tw;
        std::uint8_t* out = target.pixels.data() + static_cast<std::size_t>(j) * tw;
        // Weights total 4 across times 4 down, so dividing by 16 returns to bytes. The largest
        // value, 4080, fits 16 bits.
        for (int i = 0; i < tw; ++i) out[i] = static_cast<std::uint8_t>((3 * near[i] + far[i]) / 16);
    }
    return target;
}

// Rotates clockwise (y grows downward): pixel (x, y) lands in row x, column h − 1 − y, so the
// top-left corner goes to the top right. Width and height swap.
GreyImage quarter_turn(const GreyImage& source) {
    GreyImage target = blank(source.height, source.width);
    const int h = source.height;
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            target.pixels[static_cast<std::size_t>(x) * h + (h - 1 - y)] = source.at(x, y);
        }
    }
    return target;
}

GreyImage invert(const GreyImage& source) {
    GreyImage target = source;
    for (std::uint8_t& p : target.pixels) p = static_cast<std::uint8_t>(255 - p);
    return target;
}

}  // namespace glint::qr
