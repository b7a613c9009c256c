#include "glint/qr/find_codes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "qr/code_readers.hpp"
#include "qr/page_search.hpp"

namespace glint::qr {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSmallestImageSide = 21;
constexpr int kLargestAcceptedSide = 1 << 30;
constexpr auto kTimeBudget = std::chrono::milliseconds(70);
// The work budget, in pixels handed to the readers: about twice what the
// time budget affords on an idle desktop machine (6 to 7 million). A file
// is not read against a camera's frame rate; this only bounds the work of
// one frame that holds no readable code.
constexpr std::int64_t kWorkBudgetPixels = 16'000'000;
constexpr int kContentSplitMinSide = 64;
constexpr int kCentreCropMinSide = 81;
constexpr int kSecondaryReaderMaxSide = 400;
// Frames of up to this many codes give their whole working image to the
// secondary reader early on; frames of more give it each content area.
// Through a camera's blur, noise and moiré the secondary reader reads few
// large codes from the whole image where the primary reader's areas and
// cells miss them, and at the working size of such frames (at most 1024
// pixels) one read costs about as much as the primary reader's whole read.
constexpr int kFewCodes = 4;
// Soft focus: the steepest second differences under 19/20 of the steepest
// first differences, which must be at least this many grey levels.
constexpr int kSoftFocusRatioNumerator = 19;
constexpr int kSoftFocusRatioDenominator = 20;
constexpr int kSoftFocusMinStep = 8;
constexpr std::uint64_t kCameraFramePixels = 1920 * 1080;
constexpr std::uint32_t kCameraFrameShortSide = 1080;

int clamp_hint(int value) { return std::clamp(value, 1, 6); }

// Longest side of the working image for n expected codes: few codes are
// big in the frame and read well when small; many codes need pixels.
int working_side_limit(int expected) {
    if (expected == 1) return 640;
    if (expected <= 4) return 1024;
    return 2600;
}

// The camera image as an unpadded grey image, or nothing when it does not
// fit its buffer or is too small to hold a code.
std::optional<GreyImage> unpadded_image(std::uint32_t width, std::uint32_t height, std::size_t stride, ByteView bytes) {
    if (width > stride || height == 0) return std::nullopt;
    if (width < kSmallestImageSide || height < kSmallestImageSide) return std::nullopt;
    if (width > kLargestAcceptedSide || height > kLargestAcceptedSide) return std::nullopt;
    const std::size_t needed_rows = static_cast<std::size_t>(height) - 1;
    if (stride != 0 && needed_rows > (std::numeric_limits<std::size_t>::max() - width) / stride) return std::nullopt;
    if (bytes.size() < stride * needed_rows + width) return std::nullopt;

    GreyImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t y = 0; y < height; ++y) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(y * stride), width,
                    image.pixels.begin() + static_cast<std::ptrdiff_t>(y * width));
    }
    return image;
}

// A smaller copy of the camera image to search, or nothing when the image
// is no larger than the working size.
std::optional<GreyImage> smaller_working_image(const GreyImage& image, int expected) {
    const int limit = working_side_limit(expected);
    const int longest = std::max(image.width, image.height);
    if (longest <= limit) return std::nullopt;
    auto shorter = [&](int side) {
        return static_cast<int>(std::max<std::int64_t>(1, std::int64_t{side} * limit / longest));
    };
    if (image.width >= image.height) return box_downscale(image, limit, shorter(image.height));
    return box_downscale(image, shorter(image.width), limit);
}

// A run [begin, end) of rows or columns.
struct Band {
    int begin;
    int end;
    int length() const { return end - begin; }
};

struct Rect {
    int x;
    int y;
    int width;
    int height;
};

// Midpoint of the 10th and 90th percentile of every 7th pixel: splits dark
// modules from light background whatever the exposure.
int content_threshold(const GreyImage& image) {
    std::array<std::uint64_t, 256> histogram{};
    std::uint64_t samples = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += 7) {
        ++histogram[image.pixels[i]];
        ++samples;
    }
    int p10 = -1;
    int p90 = -1;
    std::uint64_t cumulative = 0;
    for (int level = 0; level < 256; ++level) {
        cumulative += histogram[level];
        if (p10 < 0 && cumulative * 10 >= samples) p10 = level;
        if (p90 < 0 && cumulative * 10 >= samples * 9) p90 = level;
    }
    return (std::max(p10, 0) + std::max(p90, 0)) / 2;
}

// Maximal runs whose profile value exceeds 0.12 × the profile's 90th
// percentile, at least `min_length` long.
std::vector<Band> profile_bands(const std::vector<int>& profile, int min_length) {
    std::vector<Band> bands;
    if (profile.empty()) return bands;
    std::vector<int> sorted = profile;
    const std::size_t index = 9 * sorted.size() / 10;
    std::ranges::nth_element(sorted, sorted.begin() + static_cast<std::ptrdiff_t>(index));
    const double cut = 0.12 * sorted[index];

    const int count = static_cast<int>(profile.size());
    int start = -1;
    for (int i = 0; i <= count; ++i) {
        const bool inside = i < count && profile[i] > cut;
        if (inside && start < 0) start = i;
        if (!inside && start >= 0) {
            if (i - start >= min_length) bands.push_back({start, i});
            start = -1;
        }
    }
    return bands;
}

std::vector<int> row_profile(const GreyImage& image, int threshold) {
    std::vector<int> profile(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        int dark = 0;
        for (int x = 0; x < image.width; x += 2) dark += row[x] < threshold;
        profile[y] = dark;
    }
    return profile;
}

std::vector<int> column_profile(const GreyImage& image, Band rows, int threshold) {
    std::vector<int> profile(static_cast<std::size_t>(image.width));
    for (int y = rows.begin; y < rows.end; y += 2) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        for (int x = 0; x < image.width; ++x) profile[x] += row[x] < threshold;
    }
    return profile;
}

// Band i widened by `margin` on each side, but by no more than half the gap
// to its neighbour (so widened bands never overlap) and not past the edges.
Band widened(const std::vector<Band>& bands, std::size_t i, int margin, int limit) {
    const Band band = bands[i];
    const int room_before = i == 0 ? band.begin : (band.begin - bands[i - 1].end) / 2;
    const int room_after = i + 1 == bands.size() ? limit - band.end : (bands[i + 1].begin - band.end) / 2;
    return {band.begin - std::min(margin, room_before), band.end + std::min(margin, room_after)};
}

// The part of the image the screen takes up: the bounding box of the rows
// and columns with light pixels, widened a little. The frame of codes is
// light; around it a camera sees the sender's dark window, the bezel and
// the room. That surround is not code content: counted as dark it would
// merge the content bands and put the grid cells beside the codes. When
// nothing dark surrounds the frame this is the whole image.
Rect screen_area(const GreyImage& image, int threshold) {
    const Rect whole{0, 0, image.width, image.height};
    // Light samples per row (every second pixel); a row of the screen is
    // mostly light, a row of the surround has at most stray noise.
    std::vector<int> light_rows(static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        int light = 0;
        for (int x = 0; x < image.width; x += 2) light += row[x] >= threshold;
        light_rows[y] = light;
    }
    auto light_span = [](const std::vector<int>& counts) -> std::optional<Band> {
        const int peak = std::ranges::max(counts);
        if (peak == 0) return std::nullopt;
        const int cut = std::max(peak / 8, 1);
        const auto first = std::ranges::find_if(counts, [&](int c) { return c >= cut; });
        const auto last = std::ranges::find_if(counts.rbegin(), counts.rend(), [&](int c) { return c >= cut; });
        return Band{static_cast<int>(first - counts.begin()), static_cast<int>(counts.rend() - last)};
    };
    const std::optional<Band> rows = light_span(light_rows);
    if (!rows) return whole;
    std::vector<int> light_columns(static_cast<std::size_t>(image.width));
    for (int y = rows->begin; y < rows->end; y += 2) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        for (int x = 0; x < image.width; ++x) light_columns[x] += row[x] >= threshold;
    }
    const std::optional<Band> columns = light_span(light_columns);
    if (!columns) return whole;
    // Room for a tilted frame's corners and for blur at its edges.
    const int margin_x = std::max(image.width / 200, 4);
    const int margin_y = std::max(image.height / 200, 4);
    const int x0 = std::max(columns->begin - margin_x, 0);
    const int x1 = std::min(columns->end + margin_x, image.width);
    const int y0 = std::max(rows->begin - margin_y, 0);
    const int y1 = std::min(rows->end + margin_y, image.height);
    if (x1 - x0 < kSmallestImageSide || y1 - y0 < kSmallestImageSide) return whole;
    return {x0, y0, x1 - x0, y1 - y0};
}

struct Point {
    double x;
    double y;
};

// The screen's four corners (top left, top right, bottom left, bottom
// right) as the camera sees them: tilted or in perspective, not a rectangle.
using Corners = std::array<Point, 4>;

// The light pixels of `area` furthest towards each corner of the image: the
// corners of the screen when a dark surround shows around it. A 2 × 2 mean
// at every second pixel keeps noise from posing as light. Nothing when the
// result is not a plausible quadrilateral (most of the area, sides apart).
std::optional<Corners> screen_corners(const GreyImage& image, const Rect& area, int threshold) {
    constexpr int kDirections[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    std::array<int, 4> best;
    best.fill(std::numeric_limits<int>::min());
    Corners corners{};
    const int x1 = std::min(area.x + area.width, image.width) - 1;
    const int y1 = std::min(area.y + area.height, image.height) - 1;
    for (int y = area.y; y < y1; y += 2) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        const std::uint8_t* next = row + image.width;
        for (int x = area.x; x < x1; x += 2) {
            if (row[x] + row[x + 1] + next[x] + next[x + 1] < 4 * threshold) continue;
            for (int k = 0; k < 4; ++k) {
                const int score = kDirections[k][0] * x + kDirections[k][1] * y;
                if (score > best[k]) {
                    best[k] = score;
                    corners[k] = {x + 1.0, y + 1.0};
                }
            }
        }
    }
    if (best[0] == std::numeric_limits<int>::min()) return std::nullopt;
    // Twice the quadrilateral's area, by the shoelace formula over TL, TR, BR, BL.
    const Point ring[4] = {corners[0], corners[1], corners[3], corners[2]};
    double twice_area = 0;
    for (int i = 0; i < 4; ++i) {
        twice_area += ring[i].x * ring[(i + 1) % 4].y - ring[(i + 1) % 4].x * ring[i].y;
    }
    if (twice_area < static_cast<double>(area.width) * area.height) return std::nullopt;
    return corners;
}

// The point at (u, v) of the quadrilateral, both from 0 to 1.
Point point_at(const Corners& c, double u, double v) {
    return {(1 - u) * (1 - v) * c[0].x + u * (1 - v) * c[1].x + (1 - u) * v * c[2].x + u * v * c[3].x,
            (1 - u) * (1 - v) * c[0].y + u * (1 - v) * c[1].y + (1 - u) * v * c[2].y + u * v * c[3].y};
}

// Whether the codes in `area` look out of focus. A module edge in focus
// changes slope abruptly: the steepest second differences along a row are
// as large as the steepest first differences, or larger. A soft focus
// rounds every edge, and the second differences fall well below the first.
// Compares the 99th percentiles of both over every 4th row; an area with
// too little contrast to tell counts as in focus.
bool soft_focus(const GreyImage& image, const Rect& area) {
    std::array<std::uint32_t, 256> first{};
    std::array<std::uint32_t, 511> second{};
    std::uint32_t samples = 0;
    const int x1 = std::min(area.x + area.width, image.width) - 1;
    const int y1 = std::min(area.y + area.height, image.height);
    for (int y = std::max(area.y, 0); y < y1; y += 4) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        for (int x = std::max(area.x, 1); x < x1; ++x) {
            ++first[std::abs(row[x + 1] - row[x])];
            ++second[std::abs(row[x - 1] - 2 * row[x] + row[x + 1])];
            ++samples;
        }
    }
    auto percentile_99 = [samples](const auto& histogram) {
        std::uint64_t cumulative = 0;
        for (std::size_t level = 0; level < histogram.size(); ++level) {
            cumulative += histogram[level];
            if (cumulative * 100 >= std::uint64_t{samples} * 99) return static_cast<int>(level);
        }
        return static_cast<int>(histogram.size());
    };
    const int steepest = percentile_99(first);
    if (samples == 0 || steepest < kSoftFocusMinStep) return false;
    return percentile_99(second) * kSoftFocusRatioDenominator < steepest * kSoftFocusRatioNumerator;
}

// Where `area` of an image lies once the image is given a quarter turn.
Rect turned_area(const Rect& area, int image_height) {
    return {image_height - area.y - area.height, area.x, area.height, area.width};
}

// The content areas of the image, each cut into stacked rectangles so that
// codes stacked in one band come apart.
std::vector<Rect> content_rectangles(const GreyImage& image) {
    std::vector<Rect> rectangles;
    const int threshold = content_threshold(image);
    const std::vector<Band> row_bands = profile_bands(row_profile(image, threshold), image.height / 20);
    for (std::size_t r = 0; r < row_bands.size(); ++r) {
        const std::vector<Band> column_bands =
            profile_bands(column_profile(image, row_bands[r], threshold), image.width / 20);
        if (column_bands.empty()) continue;
        const int margin = std::max(column_bands.front().length() / 12, 4);
        const Band rows = widened(row_bands, r, margin, image.height);
        for (std::size_t c = 0; c < column_bands.size(); ++c) {
            const Band columns = widened(column_bands, c, margin, image.width);
            const int stacked = static_cast<int>(
                std::clamp<long>(std::lround(static_cast<double>(rows.length()) / columns.length()), 1, 6));
            for (int k = 0; k < stacked; ++k) {
                const int top = rows.begin + k * rows.length() / stacked;
                const int bottom = rows.begin + (k + 1) * rows.length() / stacked;
                rectangles.push_back({columns.begin, top, columns.length(), bottom - top});
            }
        }
    }
    return rectangles;
}

// One search over one camera image.
class CodeSearch {
public:
    CodeSearch(const FinderTools& tools, int columns, int rows)
        : tools_(tools), columns_(clamp_hint(columns)), rows_(clamp_hint(rows)), expected_(columns_ * rows_) {}

    void run(GreyImage camera_image) {
        if (tools_.budget == SearchBudget::clock) start_ = tools_.now();
        std::optional<GreyImage> smaller = smaller_working_image(camera_image, expected_);
        // The camera image is kept where the working image is a smaller
        // copy: an enlarged read of an area takes the area's own pixels.
        GreyImage image;
        if (!smaller) {
            image = std::move(camera_image);
        } else {
            if (camera_image.width * 4 >= smaller->width * 5) {
                camera_scale_ = static_cast<double>(camera_image.width) / smaller->width;
                camera_ = std::move(camera_image);
            }
            image = std::move(*smaller);
        }
        if (tools_.trace != nullptr) {
            tools_.trace->working_width = image.width;
            tools_.trace->working_height = image.height;
        }
        // With one expected code the grid split covers the whole image: the
        // code may sit in any quarter, and the screen area would be the code.
        const int threshold = content_threshold(image);
        screen_ = expected_ > 1 ? screen_area(image, threshold) : Rect{0, 0, image.width, image.height};
        // Only the content areas and screen cells of several codes read
        // differently out of focus.
        soft_ = expected_ > 1 && soft_focus(image, screen_);
        if (tools_.trace != nullptr) tools_.trace->soft_focus = soft_;
        if (split_by_content(image)) return;
        if (expected_ > 1) read_whole_by_secondary(image);
        read_screen_by_secondary_in_camera_pixels();
        read_screen_cells(image, threshold);
        read_whole_image(image);
        read_blurred_image(image);
        read_turned_image(image);
        last_resort(image);
    }

    std::vector<Bytes> payloads() const { return {found_.begin(), found_.end()}; }

private:
    // Which copy of an area a pass reads.
    enum class Copy { as_is, sharpened, blurred, enlarged, sharpened_enlarged };

    struct Pass {
        FinderStep step;
        Copy copy;
        bool secondary = false;  // the secondary reader instead of the primary
    };

    // An area of the working image, with where it lies there.
    struct Area {
        GreyImage image;
        Rect rect;
    };

    GreyImage copy_of(const Area& area, Copy copy) const {
        switch (copy) {
            case Copy::sharpened: return sharpen(area.image);
            case Copy::blurred: return blur3x3(area.image);
            case Copy::enlarged: return enlarged(area);
            case Copy::sharpened_enlarged:
                return camera_scale_ > 1 ? sharpen(enlarged(area)) : enlarge2x(sharpen(area.image));
            case Copy::as_is: break;
        }
        return area.image;
    }

    // The area at about twice its working size: its own pixels in the
    // camera image where the working image is a smaller copy (what the
    // camera saw, not an interpolation of what the downscale kept), else
    // interpolated 2×.
    GreyImage enlarged(const Area& area) const {
        if (camera_scale_ <= 1) return enlarge2x(area.image);
        return camera_pixels(area.rect);
    }

    // The camera image's pixels under `rect` of the working image (which
    // must be a smaller copy of it).
    GreyImage camera_pixels(const Rect& rect) const {
        const auto to_camera = [&](int v, int limit) {
            return std::clamp(static_cast<int>(std::lround(v * camera_scale_)), 0, limit);
        };
        const int x0 = to_camera(rect.x, camera_.width), y0 = to_camera(rect.y, camera_.height);
        const int x1 = to_camera(rect.x + rect.width, camera_.width);
        const int y1 = to_camera(rect.y + rect.height, camera_.height);
        return crop(camera_, x0, y0, x1 - x0, y1 - y0);
    }

    // Each pass over every area still unread before the next, costlier one:
    // when the budget runs out, every area had the cheap reads. An area is
    // read once a reader gives a payload from it, new or not (`read_now`,
    // one flag per area, kept from one call to the next).
    void read_in_passes(FinderStage stage, const std::vector<Area>& areas, std::span<const Pass> passes,
                        std::vector<bool>& read_now) {
        read_now.resize(areas.size());
        for (const Pass& pass : passes) {
            for (std::size_t i = 0; i < areas.size(); ++i) {
                if (read_now[i]) continue;
                if (enough() || !budget_allows()) return;
                const CodeReader& reader = pass.secondary ? tools_.secondary : tools_.primary;
                const std::size_t given = pass.copy == Copy::as_is
                                              ? read_given(stage, pass.step, areas[i].image, reader)
                                              : read_given(stage, pass.step, copy_of(areas[i], pass.copy), reader);
                read_now[i] = given > 0;
            }
        }
    }

    // Stage A. True when it found every expected code.
    bool split_by_content(const GreyImage& image) {
        if (expected_ <= 1 || image.width < kContentSplitMinSide || image.height < kContentSplitMinSide) {
            return false;
        }
        if (screen_.width < kContentSplitMinSide || screen_.height < kContentSplitMinSide) return false;
        const GreyImage screen = crop(image, screen_.x, screen_.y, screen_.width, screen_.height);
        const std::vector<Rect> rectangles = content_rectangles(screen);
        if (rectangles.size() <= 1 || rectangles.size() > 2 * static_cast<std::size_t>(expected_)) return false;
        // An area of two codes' size or more is codes run together (a tilted
        // frame): its codes are left to the screen cells.
        const std::int64_t cell_pixels = std::int64_t{screen_.width / columns_} * (screen_.height / rows_);
        std::vector<Area> areas;
        for (const Rect& r : rectangles) {
            if (r.width < kSmallestImageSide || r.height < kSmallestImageSide) continue;
            if (std::int64_t{r.width} * r.height >= 2 * cell_pixels) continue;
            areas.push_back(
                {crop(screen, r.x, r.y, r.width, r.height), {screen_.x + r.x, screen_.y + r.y, r.width, r.height}});
            tried_centres_.push_back({screen_.x + r.x + r.width / 2.0, screen_.y + r.y + r.height / 2.0});
        }
        // Sharpening pays wherever the modules are a few pixels wide; out
        // of focus the sharpened area, enlarged or given to the secondary
        // reader, reads nearly every code, and blurring it again never does.
        std::vector<Pass> passes =
            soft_ ? std::vector<Pass>{{FinderStep::area, Copy::as_is},
                                      {FinderStep::area_sharpened, Copy::sharpened},
                                      {FinderStep::area_sharpened_enlarged, Copy::sharpened_enlarged},
                                      {FinderStep::area_sharpened_secondary, Copy::sharpened, true},
                                      {FinderStep::area_enlarged, Copy::enlarged},
                                      {FinderStep::area_secondary, Copy::as_is, true}}
                  : std::vector<Pass>{{FinderStep::area, Copy::as_is},
                                      {FinderStep::area_sharpened, Copy::sharpened},
                                      {FinderStep::area_blurred, Copy::blurred},
                                      {FinderStep::area_enlarged, Copy::enlarged},
                                      {FinderStep::area_secondary, Copy::as_is, true}};
        // A frame of few codes gives its whole image to the secondary reader
        // after the plain reads of its areas, not each area.
        if (expected_ <= kFewCodes) std::erase_if(passes, [](const Pass& pass) { return pass.secondary; });
        std::vector<bool> read_now;
        const std::span<const Pass> all(passes);
        read_in_passes(FinderStage::split_by_content, areas, all.first(1), read_now);
        read_whole_by_secondary(image);
        read_in_passes(FinderStage::split_by_content, areas, all.subspan(1), read_now);
        return enough();
    }

    // Stage A2: the hinted grid laid over the screen's corners, so that each
    // cell follows a tilted or keystoned frame, and each cell no content area
    // covered is read from its own area: as it is, then enlarged and by the
    // secondary reader.
    void read_screen_cells(const GreyImage& image, int threshold) {
        if (expected_ <= 1 || enough() || !budget_allows()) return;
        const Corners corners =
            screen_corners(image, screen_, threshold)
                .value_or(Corners{Point{double(screen_.x), double(screen_.y)},
                                  Point{double(screen_.x + screen_.width), double(screen_.y)},
                                  Point{double(screen_.x), double(screen_.y + screen_.height)},
                                  Point{double(screen_.x + screen_.width), double(screen_.y + screen_.height)}});
        struct Cell {
            Rect box;
            bool tried = false;
        };
        std::vector<Cell> cells;
        for (int row = 0; row < rows_; ++row) {
            for (int column = 0; column < columns_; ++column) {
                double x0 = image.width, y0 = image.height, x1 = 0, y1 = 0;
                for (int k = 0; k < 4; ++k) {
                    const int right = k % 2, below = k / 2;  // the cell's corner k
                    const Point p = point_at(corners, double(column + right) / columns_, double(row + below) / rows_);
                    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
                }
                const double margin = std::max((x1 - x0) / 100, 2.0);
                const int left = std::max(static_cast<int>(x0 - margin), 0);
                const int top = std::max(static_cast<int>(y0 - margin), 0);
                const int right = std::min(static_cast<int>(x1 + margin) + 1, image.width);
                const int bottom = std::min(static_cast<int>(y1 + margin) + 1, image.height);
                Cell cell{{left, top, right - left, bottom - top}};
                // A content area centred in this cell was read already in
                // every way but the cell's own crop.
                cell.tried = std::ranges::any_of(tried_centres_, [&](const Point& p) {
                    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
                });
                cells.push_back(cell);
            }
        }
        const auto stage = FinderStage::screen_cells;
        // Plain reads first, for every cell: the cheap step reads most.
        std::vector<Area> unread;
        for (Cell& cell : cells) {
            if (enough() || !budget_allows()) break;
            GreyImage area = crop(image, cell.box.x, cell.box.y, cell.box.width, cell.box.height);
            if (read_given(stage, FinderStep::cell, area, tools_.primary) == 0 && !cell.tried) {
                unread.push_back({std::move(area), cell.box});
            }
        }
        // Then the other copies, each over every cell still unread, the
        // cheaper first: enlarged, then the secondary reader; out of focus,
        // sharpened copies before those.
        const std::vector<Pass> passes =
            soft_ ? std::vector<Pass>{{FinderStep::cell_sharpened, Copy::sharpened},
                                      {FinderStep::cell_sharpened_enlarged, Copy::sharpened_enlarged},
                                      {FinderStep::cell_sharpened_secondary, Copy::sharpened, true},
                                      {FinderStep::cell_enlarged, Copy::enlarged},
                                      {FinderStep::cell_secondary, Copy::as_is, true}}
                  : std::vector<Pass>{{FinderStep::cell_enlarged, Copy::enlarged},
                                      {FinderStep::cell_secondary, Copy::as_is, true}};
        std::vector<bool> read_now;
        read_in_passes(stage, unread, passes, read_now);
    }

    // Stage B.
    void read_whole_image(const GreyImage& image) {
        // Always read once, unless the screen cells read every expected
        // code or spent the budget.
        if (expected_ > 1 && (enough() || !budget_allows())) return;
        read(FinderStage::whole_image, FinderStep::whole, image);
        read_whole_by_secondary(image);
        if (!enough() && budget_allows()) grid_split(FinderStage::whole_image, image, screen_, columns_, rows_);
    }

    // The working image given to the secondary reader, once, in a frame of
    // few codes: after the primary reader's cheap first reads, before its
    // dearer copies (see `kFewCodes`).
    void read_whole_by_secondary(const GreyImage& image) {
        if (expected_ > kFewCodes || whole_read_by_secondary_ || enough() || !budget_allows()) return;
        whole_read_by_secondary_ = true;
        whole_secondary_added_ = read(FinderStage::whole_image, FinderStep::whole_secondary, image, tools_.secondary);
    }

    // When the working image's secondary read gave some codes of a few but
    // not all, the screen area in the camera's own pixels goes to the
    // secondary reader too: those codes are readable, the others mostly
    // lost their finest modules in the smaller copy (blur and motion at
    // the size of a module). Not when it gave none: then more pixels
    // seldom help and the read would take the budget of the cells. On the
    // clock it needs half the budget left: it costs about two or three of
    // the working image's reads, and a live frame must not overrun by that.
    void read_screen_by_secondary_in_camera_pixels() {
        if (whole_secondary_added_ == 0 || camera_scale_ <= 1 || enough() || !half_budget_left()) return;
        read(FinderStage::whole_image, FinderStep::screen_secondary_camera, camera_pixels(screen_), tools_.secondary);
    }

    // Stage C.
    void read_blurred_image(const GreyImage& image) {
        if (enough() || !budget_allows()) return;
        const GreyImage blurred = blur3x3(image);
        read(FinderStage::blurred_image, FinderStep::whole, blurred);
        if (expected_ > 1 && !enough() && budget_allows()) {
            grid_split(FinderStage::blurred_image, blurred, screen_, columns_, rows_);
        }
    }

    // Stage D: the turned image has columns and rows exchanged.
    void read_turned_image(const GreyImage& image) {
        if (enough() || !budget_allows()) return;
        const GreyImage turned = quarter_turn(image);
        read(FinderStage::turned_image, FinderStep::whole, turned);
        if (expected_ > 1 && !enough() && budget_allows()) {
            grid_split(FinderStage::turned_image, turned, turned_area(screen_, image.height), rows_, columns_);
        }
    }

    // Stage E, only when nothing at all was read.
    void last_resort(const GreyImage& image) {
        const auto stage = FinderStage::last_resort;
        if (!found_.empty()) return;
        if (image.width >= kCentreCropMinSide && image.height >= kCentreCropMinSide && budget_allows()) {
            const int w = std::max(7 * image.width / 10, kSmallestImageSide);
            const int h = std::max(7 * image.height / 10, kSmallestImageSide);
            read(stage, FinderStep::centre, crop(image, (image.width - w) / 2, (image.height - h) / 2, w, h));
        }
        if (found_.empty() && budget_allows()) read(stage, FinderStep::inverted, invert(image));
        if (found_.empty() && !whole_read_by_secondary_ &&
            std::max(image.width, image.height) <= kSecondaryReaderMaxSide && budget_allows()) {
            read(stage, FinderStep::secondary, image, tools_.secondary);
        }
    }

    void read_grid_cell(FinderStage stage, const GreyImage& image, const Rect& place) {
        const Area cell{crop(image, place.x, place.y, place.width, place.height), place};
        if (read(stage, FinderStep::grid_cell, cell.image) == 0 && expected_ > 4) {
            // The turned image's cells have no place in the camera image.
            read(stage, FinderStep::grid_cell_enlarged,
                 stage == FinderStage::turned_image ? enlarge2x(cell.image) : enlarged(cell));
        }
    }

    // Reads each cell of a columns × rows split of `area` (cells widened by
    // margins, clipped to the area), then the exchanged layout; a 1 × 1 hint
    // tries 2 × 2 instead.
    void grid_split(FinderStage stage, const GreyImage& image, const Rect& area, int columns, int rows) {
        std::vector<std::pair<int, int>> layouts;
        if (columns * rows == 1) {
            layouts.emplace_back(2, 2);
        } else {
            layouts.emplace_back(columns, rows);
            if (columns != rows) layouts.emplace_back(rows, columns);
        }
        for (const auto& [across, down] : layouts) {
            const int w = area.width / across;
            const int h = area.height / down;
            if (w > 20 && h > 20) {
                const int mx = std::max(w / 12, 6);
                const int my = std::max(h / 12, 6);
                for (int row = 0; row < down; ++row) {
                    for (int column = 0; column < across; ++column) {
                        const int x0 = std::max(column * w - mx, 0);
                        const int y0 = std::max(row * h - my, 0);
                        const int x1 = std::min((column + 1) * w + mx, area.width);
                        const int y1 = std::min((row + 1) * h + my, area.height);
                        read_grid_cell(stage, image, {area.x + x0, area.y + y0, x1 - x0, y1 - y0});
                        if (enough()) return;
                    }
                }
            }
            if (!budget_allows()) return;
        }
    }

    std::size_t read(FinderStage stage, FinderStep step, const GreyImage& image) {
        return read(stage, step, image, tools_.primary);
    }

    // Gives the image to a reader and keeps its non-empty payloads; returns
    // how many new distinct payloads it added.
    std::size_t read(FinderStage stage, FinderStep step, const GreyImage& image, const CodeReader& reader) {
        return read_counting(stage, step, image, reader).added;
    }

    // The same, returning how many payloads the reader gave, new or not.
    std::size_t read_given(FinderStage stage, FinderStep step, const GreyImage& image, const CodeReader& reader) {
        return read_counting(stage, step, image, reader).given;
    }

    struct ReadCount {
        std::size_t given = 0;
        std::size_t added = 0;
    };

    ReadCount read_counting(FinderStage stage, FinderStep step, const GreyImage& image, const CodeReader& reader) {
        if (image.width < kSmallestImageSide || image.height < kSmallestImageSide || !reader) return {};
        const std::size_t before = found_.size();
        std::size_t given = 0;
        work_ += std::int64_t{image.width} * image.height;
        if (tools_.trace != nullptr) tools_.trace->work = work_;
        for (Bytes& payload : reader(image)) {
            if (payload.empty()) continue;
            ++given;
            found_.insert(std::move(payload));
        }
        const std::size_t added = found_.size() - before;
        if (tools_.trace != nullptr) tools_.trace->calls.push_back({stage, step, image.width, image.height, added});
        return {given, added};
    }

    bool enough() const { return found_.size() >= static_cast<std::size_t>(expected_); }

    // A budgeted step runs while no more than 69 whole milliseconds passed,
    // or, counted in work, while the readers were handed fewer pixels than
    // the work budget.
    bool budget_allows() const {
        if (tools_.budget == SearchBudget::work) return work_ < kWorkBudgetPixels;
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(tools_.now() - start_);
        return elapsed < kTimeBudget;
    }

    bool half_budget_left() const {
        if (tools_.budget == SearchBudget::work) return budget_allows();
        return (tools_.now() - start_) * 2 < kTimeBudget;
    }

    const FinderTools& tools_;
    const int columns_;
    const int rows_;
    const int expected_;
    Clock::time_point start_{};
    GreyImage camera_;  // the camera image, when the working image is a smaller copy
    double camera_scale_ = 1;  // camera pixels per working pixel
    std::int64_t work_ = 0;  // pixels handed to the readers so far
    bool soft_ = false;  // the image looks out of focus (see `soft_focus`)
    bool whole_read_by_secondary_ = false;  // see `read_whole_by_secondary`
    std::size_t whole_secondary_added_ = 0;  // the codes that read added
    Rect screen_{};  // where the grid split and stage A look (see `screen_area`)
    std::vector<Point> tried_centres_;  // centres of the content areas read in every way
    std::set<Bytes> found_;
};

}  // namespace

bool is_page_sized(std::uint32_t width, std::uint32_t height) {
    return std::uint64_t{width} * height > kCameraFramePixels && std::min(width, height) > kCameraFrameShortSide;
}

FinderTools platform_finder_tools() {
    return {read_codes_primary, read_codes_secondary, [] { return Clock::now(); }, nullptr};
}

std::vector<Bytes> find_codes(std::uint32_t width, std::uint32_t height, std::size_t stride, ByteView bytes,
                              int columns, int rows, const FinderTools& tools) {
    CodeSearch search(tools, columns, rows);
    try {
        std::optional<GreyImage> image = unpadded_image(width, height, stride, bytes);
        if (!image) return {};
        search.run(std::move(*image));
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): explained below
        // Out of memory or a failing reader: keep what was read so far.
    }
    return search.payloads();
}

std::vector<Bytes> find_codes(std::uint32_t width, std::uint32_t height, std::size_t stride, ByteView bytes,
                              int columns, int rows) {
    return find_codes(width, height, stride, bytes, columns, rows, platform_finder_tools());
}

std::vector<Bytes> find_codes(const CameraFrame& frame, int columns, int rows, const FinderTools& tools) {
    if (frame.width < 0 || frame.height < 0) return {};
    const auto width = static_cast<std::uint32_t>(frame.width);
    const auto height = static_cast<std::uint32_t>(frame.height);
    if (frame.still && is_page_sized(width, height)) return find_page_codes(frame, tools);
    FinderTools counted = tools;
    if (frame.recorded) counted.budget = SearchBudget::work;
    std::vector<Bytes> found = find_codes(width, height, width, frame.pixels, columns, rows, counted);
    // A smaller still picture may be a page scanned at a low resolution,
    // whose layout the hint does not know yet: short of the hinted codes, or
    // told of one code only, it is searched as a page too.
    const std::size_t hinted =
        static_cast<std::size_t>(clamp_hint(columns)) * static_cast<std::size_t>(clamp_hint(rows));
    if (!frame.still || (hinted > 1 && found.size() >= hinted)) return found;
    std::vector<Bytes> on_page = find_page_codes(frame, counted);
    std::set<Bytes> all(found.begin(), found.end());
    all.insert(std::make_move_iterator(on_page.begin()), std::make_move_iterator(on_page.end()));
    return {all.begin(), all.end()};
}

std::vector<Bytes> find_codes(const CameraFrame& frame, int columns, int rows) {
    return find_codes(frame, columns, rows, platform_finder_tools());
}

std::vector<Bytes> find_page_codes(const GreyImage& image, const FinderTools& tools) {
    std::set<Bytes> found;
    try {
        if (image.width < kSmallestImageSide || image.height < kSmallestImageSide) return {};
        if (image.pixels.size() < static_cast<std::size_t>(image.width) * image.height) return {};
        search_page(image, tools, found);
    } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): explained below
        // Out of memory or a failing reader: keep what was read so far.
    }
    return {found.begin(), found.end()};
}

std::vector<Bytes> find_page_codes(const GreyImage& image) { return find_page_codes(image, platform_finder_tools()); }

}  // namespace glint::qr
