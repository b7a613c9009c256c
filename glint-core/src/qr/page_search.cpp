#include "qr/page_search.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "glint/qr/image_ops.hpp"

namespace glint::qr {
namespace {

constexpr int kSmallestImageSide = 21;
// A 600-dpi scan is halved: 300 dpi gives a page's modules 4 to 5 pixels.
constexpr int kLargestPageSide = 4096;
// Blocks per longest side when looking for busy areas: small enough that
// the 8-module gap between two codes spans a few blocks.
constexpr int kBlocksPerSide = 500;
// Areas and cells read at most, so that a picture of noise cannot keep the
// search going for long.
constexpr std::size_t kMostReads = 400;
// Codes larger than this (in pixels, quiet zone included) are read from a
// smaller copy: a version 25 code keeps 3 pixels a module, and the readers'
// time grows with the pixels.
constexpr int kLargestCodeSide = 360;

struct Histogram {
    int low = 0;  // 5th percentile
    int high = 0;  // 95th percentile
};

Histogram grey_spread(const GreyImage& image) {
    std::array<std::uint64_t, 256> counts{};
    std::uint64_t samples = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 7) {
        ++counts[image.pixels[i]];
        ++samples;
    }
    Histogram spread{-1, -1};
    std::uint64_t cumulative = 0;
    for (int level = 0; level < 256; ++level) {
        cumulative += counts[level];
        if (spread.low < 0 && cumulative * 20 >= samples) spread.low = level;
        if (spread.high < 0 && cumulative * 20 >= samples * 19) spread.high = level;
    }
    return {std::max(spread.low, 0), std::max(spread.high, 0)};
}

struct BlockBox {
    int x0, y0, x1, y1;  // inclusive block coordinates
    int blocks = 0;
};

// Connected runs (8-neighbours) of busy blocks.
std::vector<BlockBox> busy_regions(const std::vector<std::uint8_t>& busy, int columns, int rows) {
    std::vector<BlockBox> regions;
    std::vector<std::uint8_t> seen(busy.size());
    std::vector<int> stack;
    for (int start = 0; start < columns * rows; ++start) {
        if (!busy[start] || seen[start]) continue;
        BlockBox box{start % columns, start / columns, start % columns, start / columns, 0};
        seen[start] = 1;
        stack.push_back(start);
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int x = at % columns;
            const int y = at / columns;
            ++box.blocks;
            box.x0 = std::min(box.x0, x);
            box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y);
            box.y1 = std::max(box.y1, y);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= columns || ny >= rows) continue;
                    const int next = ny * columns + nx;
                    if (!busy[next] || seen[next]) continue;
                    seen[next] = 1;
                    stack.push_back(next);
                }
            }
        }
        regions.push_back(box);
    }
    return regions;
}

GreyImage page_working_image(const GreyImage& image) {
    const int longest = std::max(image.width, image.height);
    if (longest <= kLargestPageSide) return image;
    const auto scaled = [&](int side) {
        return static_cast<int>(std::max<std::int64_t>(1, std::int64_t{side} * kLargestPageSide / longest));
    };
    return box_downscale(image, scaled(image.width), scaled(image.height));
}

CodeArea widened(const CodeArea& area, double share, const GreyImage& image) {
    const int mx = static_cast<int>(area.width * share) + 2;
    const int my = static_cast<int>(area.height * share) + 2;
    const int x0 = std::max(area.x - mx, 0);
    const int y0 = std::max(area.y - my, 0);
    const int x1 = std::min(area.x + area.width + mx, image.width);
    const int y1 = std::min(area.y + area.height + my, image.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

int shorter_side(const CodeArea& a) { return std::min(a.width, a.height); }
int longer_side(const CodeArea& a) { return std::max(a.width, a.height); }

class PageSearch {
public:
    PageSearch(const FinderTools& tools, std::set<Bytes>& found) : tools_(tools), found_(found) {}

    void run(const GreyImage& picture) {
        const GreyImage image = page_working_image(picture);
        if (tools_.trace != nullptr) {
            tools_.trace->working_width = image.width;
            tools_.trace->working_height = image.height;
        }
        const std::vector<CodeArea> areas = code_areas(image);
        const int typical = typical_side(areas);
        shrink_ = typical > kLargestCodeSide ? static_cast<double>(kLargestCodeSide) / typical : 1.0;
        for (const CodeArea& area : areas) {
            if (typical > 0 && shorter_side(area) * 2 < typical) continue;  // text, specks
            if (typical > 0 && (longer_side(area) * 5 > typical * 8)) {
                read_cells(image, area, typical);
            } else {
                read_area(image, area);
            }
        }
        if (found_.empty()) {
            read(FinderStep::page_whole, image, tools_.primary);
            read(FinderStep::page_whole_secondary, image, tools_.secondary);
        }
    }

private:
    // The side of a single code: the median shorter side of the areas
    // near the largest shorter side. Codes are the largest things on a
    // page; codes run together in a column or a row keep a code's width.
    static int typical_side(const std::vector<CodeArea>& areas) {
        int largest = 0;
        for (const CodeArea& a : areas) largest = std::max(largest, shorter_side(a));
        std::vector<int> sides;
        for (const CodeArea& a : areas) {
            if (shorter_side(a) * 5 >= largest * 3) sides.push_back(shorter_side(a));
        }
        if (sides.empty()) return 0;
        std::ranges::nth_element(sides, sides.begin() + static_cast<std::ptrdiff_t>(sides.size() / 2));
        return sides[sides.size() / 2];
    }

    // One code's area: plain, then the secondary reader, then blurred
    // (noise, JPEG), then enlarged (small modules).
    void read_area(const GreyImage& image, const CodeArea& area) {
        const GreyImage crop_image = scaled_crop(image, widened(area, 0.06, image));
        if (read(FinderStep::page_area, crop_image, tools_.primary).given > 0) return;
        if (read(FinderStep::page_area_secondary, crop_image, tools_.secondary).given > 0) return;
        if (read(FinderStep::page_area_blurred, blur3x3(crop_image), tools_.primary).given > 0) return;
        if (longer_side(area) <= 320) read(FinderStep::page_area_enlarged, enlarge2x(crop_image), tools_.primary);
    }

    // An area of several codes run together: cells the size of one code,
    // each widened by a tenth so that a code off the cell grid is still
    // whole in one of them. Perspective can move a code further off the
    // even split: its cell then reads nothing, or only a neighbour's code.
    // When the area's cells gave fewer codes than there are cells, each
    // cell that added nothing is read again widened by a quarter.
    void read_cells(const GreyImage& image, const CodeArea& area, int side) {
        const int across = std::max(1, (area.width + side / 2) / side);
        const int down = std::max(1, (area.height + side / 2) / side);
        std::set<Bytes> seen_here;
        std::vector<CodeArea> unsure;
        for (int row = 0; row < down; ++row) {
            for (int column = 0; column < across; ++column) {
                const CodeArea cell{area.x + column * area.width / across, area.y + row * area.height / down,
                                    area.width / across, area.height / down};
                const GreyImage cell_image = scaled_crop(image, widened(cell, 0.1, image));
                Read result = read(FinderStep::page_cell, cell_image, tools_.primary, &seen_here);
                if (result.given == 0) {
                    result = read(FinderStep::page_cell_secondary, cell_image, tools_.secondary, &seen_here);
                }
                if (result.added == 0) unsure.push_back(cell);
            }
        }
        if (seen_here.size() >= static_cast<std::size_t>(across) * down) return;
        for (const CodeArea& cell : unsure) {
            const GreyImage wide_image = scaled_crop(image, widened(cell, 0.25, image));
            if (read(FinderStep::page_cell_wide, wide_image, tools_.primary).added > 0) continue;
            read(FinderStep::page_cell_wide_secondary, wide_image, tools_.secondary);
        }
    }

    GreyImage scaled_crop(const GreyImage& image, const CodeArea& area) const {
        GreyImage part = crop(image, area.x, area.y, area.width, area.height);
        if (shrink_ >= 1.0) return part;
        const int w = std::max(static_cast<int>(part.width * shrink_), 1);
        const int h = std::max(static_cast<int>(part.height * shrink_), 1);
        return box_downscale(part, w, h);
    }

    struct Read {
        std::size_t given = 0;  // payloads the reader gave, new or not
        std::size_t added = 0;  // of them, payloads not found before
    };

    // Adds what the reader gives to the payloads found, and to `seen` when set.
    Read read(FinderStep step, const GreyImage& image, const CodeReader& reader, std::set<Bytes>* seen = nullptr) {
        if (image.width < kSmallestImageSide || image.height < kSmallestImageSide || !reader) return {};
        if (reads_ >= kMostReads) return {};
        ++reads_;
        const std::size_t before = found_.size();
        std::size_t given = 0;
        for (Bytes& payload : reader(image)) {
            if (payload.empty()) continue;
            ++given;
            if (seen != nullptr) seen->insert(payload);
            found_.insert(std::move(payload));
        }
        const std::size_t added = found_.size() - before;
        if (tools_.trace != nullptr) {
            tools_.trace->calls.push_back({FinderStage::page, step, image.width, image.height, added});
        }
        return {given, added};
    }

    const FinderTools& tools_;
    std::set<Bytes>& found_;
    std::size_t reads_ = 0;
    double shrink_ = 1.0;  // scale of the crops handed to the readers
};

}  // namespace

std::vector<CodeArea> code_areas(const GreyImage& image) {
    std::vector<CodeArea> areas;
    if (image.width < kSmallestImageSide || image.height < kSmallestImageSide) return areas;
    const int block = std::max(2, std::max(image.width, image.height) / kBlocksPerSide);
    const int columns = std::max(image.width / block, 1);
    const int rows = std::max(image.height / block, 1);
    const GreyImage means = box_downscale(image, columns, rows);
    const Histogram spread = grey_spread(image);
    // Busy: the block and its right, lower and diagonal neighbours differ by
    // a fifth of the picture's contrast. Paper, even noisy, is flat at this
    // scale; modules of a code are not.
    const int contrast = spread.high - spread.low;
    if (contrast < 16) return areas;
    const int busy_step = contrast / 5;
    std::vector<std::uint8_t> busy(static_cast<std::size_t>(columns) * rows);
    for (int y = 0; y + 1 < rows; ++y) {
        for (int x = 0; x + 1 < columns; ++x) {
            const std::array<int, 4> values{means.at(x, y), means.at(x + 1, y), means.at(x, y + 1),
                                            means.at(x + 1, y + 1)};
            const auto [low, high] = std::ranges::minmax(values);
            busy[static_cast<std::size_t>(y) * columns + x] = high - low >= busy_step;
        }
    }
    for (const BlockBox& box : busy_regions(busy, columns, rows)) {
        // A block's window reaches into the next block on the right and below.
        const int x0 = static_cast<int>(std::int64_t{box.x0} * image.width / columns);
        const int y0 = static_cast<int>(std::int64_t{box.y0} * image.height / rows);
        const int x1 =
            static_cast<int>(std::min<std::int64_t>(std::int64_t{box.x1 + 2} * image.width / columns, image.width));
        const int y1 =
            static_cast<int>(std::min<std::int64_t>(std::int64_t{box.y1 + 2} * image.height / rows, image.height));
        const CodeArea area{x0, y0, x1 - x0, y1 - y0};
        if (shorter_side(area) < kSmallestImageSide) continue;
        // A third of the bounding box at least is busy in a code or a run of
        // codes; a ring of lines around an empty middle is not a code.
        const int box_blocks = (box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1);
        if (box.blocks * 3 < box_blocks) continue;
        areas.push_back(area);
    }
    return areas;
}

void search_page(const GreyImage& image, const FinderTools& tools, std::set<Bytes>& found) {
    PageSearch(tools, found).run(image);
}

}  // namespace glint::qr
