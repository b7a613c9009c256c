#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/qr/camera_frame.hpp"

namespace glint::qr {

// The stages of the search, in the order they run.
enum class FinderStage : std::uint8_t {
    split_by_content,  // A: read the areas where the image has content
    whole_image,  // B: the working image, then its grid split
    blurred_image,  // C: the blurred working image, then its grid split
    turned_image,  // D: the quarter-turned image, then its grid split
    last_resort,  // E: centre crop, inverted image, secondary reader
    page,  // a page or large picture: each code area on its own
    screen_cells,  // A2: the hinted grid over the screen's corners, cell by cell
};

// What one reader call looked at.
enum class FinderStep : std::uint8_t {
    area,  // a rectangle found by content
    area_blurred,  // the same, blurred
    area_enlarged,  // the same, enlarged 2×
    whole,  // a whole (possibly blurred or turned) image
    grid_cell,  // one cell of a grid split
    grid_cell_enlarged,
    centre,  // the centre 70 %
    inverted,  // the inverted working image
    secondary,  // the working image, given to the secondary reader
    page_area,  // one code area of a page
    page_area_secondary,  // the same, given to the secondary reader
    page_area_blurred,
    page_area_enlarged,
    page_cell,  // a code-sized cell of an area of several codes
    page_cell_secondary,
    page_whole,  // the whole page, when no area gave a code
    page_whole_secondary,
    area_secondary,  // a rectangle found by content, given to the secondary reader
    cell,  // one cell of the grid laid over the screen's corners
    cell_secondary,  // the same, given to the secondary reader
    cell_enlarged,  // the same, enlarged 2×
    area_sharpened,  // a rectangle found by content, sharpened (out-of-focus edges)
    area_sharpened_enlarged,  // the same, sharpened, then enlarged 2×
    area_sharpened_secondary,  // the same, sharpened, given to the secondary reader
    cell_sharpened,  // one cell of the grid over the screen's corners, sharpened
    cell_sharpened_enlarged,  // the same, sharpened, then enlarged 2×
    cell_sharpened_secondary,  // the same, sharpened, given to the secondary reader
    page_cell_wide,  // the same cell widened by a quarter (a code off the cell grid)
    page_cell_wide_secondary,  // the same, given to the secondary reader
    whole_secondary,  // the working image, given to the secondary reader early (a frame of few codes)
    screen_secondary_camera,  // the screen area in the camera's own pixels, given to the secondary reader
};

struct ReaderCall {
    FinderStage stage;
    FinderStep step;
    int width;
    int height;
    std::size_t new_payloads;  // distinct payloads this call added
};

// What bounds one search. A live camera's frame gets a time budget, so
// that the finder keeps up with the camera; a frame read from a file gets a
// budget counted in work (pixels handed to the readers), so that one input
// gives the same codes on any machine at any load.
enum class SearchBudget : std::uint8_t { clock, work };

// A record of one search, for tests and measurements.
struct FinderTrace {
    int working_width = 0;
    int working_height = 0;
    bool soft_focus = false;  // the image looked out of focus
    std::vector<ReaderCall> calls;
    std::int64_t work = 0;  // pixels handed to the readers
};

using CodeReader = std::function<std::vector<Bytes>(const GreyImage&)>;
using FinderClock = std::function<std::chrono::steady_clock::time_point()>;

// The readers, clock and budget the search uses; the defaults are the
// platform readers, the steady clock and the time budget.
struct FinderTools {
    CodeReader primary;
    CodeReader secondary;
    FinderClock now;
    FinderTrace* trace = nullptr;  // filled when set
    SearchBudget budget = SearchBudget::clock;
};

FinderTools platform_finder_tools();

// A still picture with more pixels than a 1920 × 1080 camera frame and a
// shorter side over 1080 (a scanned or photographed page) is searched as a
// page: every code area on its own, without the camera's time budget.
bool is_page_sized(std::uint32_t width, std::uint32_t height);

// Reads as many distinct QR payloads as it can from one camera image within
// the tools' budget, expecting about `columns` × `rows` codes. A camera image
// of any size is never searched as a page: the budget always holds. Rows are
// `stride` bytes apart. Returns the payloads sorted bytewise, without
// duplicates; an image that does not fit its buffer gives an empty list.
std::vector<Bytes> find_codes(std::uint32_t width, std::uint32_t height, std::size_t stride, ByteView bytes,
                              int columns, int rows);
std::vector<Bytes> find_codes(std::uint32_t width, std::uint32_t height, std::size_t stride, ByteView bytes,
                              int columns, int rows, const FinderTools& tools);
// The same for one frame; a page-sized still picture (`frame.still`) is
// searched as a page whatever the hint, a smaller one also as a page when
// the hint is one code or the search read fewer codes than hinted, and a
// frame read from a file (`frame.recorded`) within the work budget
// whatever the tools say.
std::vector<Bytes> find_codes(const CameraFrame& frame, int columns, int rows);
std::vector<Bytes> find_codes(const CameraFrame& frame, int columns, int rows, const FinderTools& tools);

// Searches a picture as a page, whatever its size: for a picture the user
// handed in (a scan, a photo), where no grid of codes is expected.
std::vector<Bytes> find_page_codes(const GreyImage& image);
std::vector<Bytes> find_page_codes(const GreyImage& image, const FinderTools& tools);

}  // namespace glint::qr
