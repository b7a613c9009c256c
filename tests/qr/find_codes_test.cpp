#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <string_view>

#include <ZXing/ReadBarcode.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "glint/qr/find_codes.hpp"
#include "qr/code_readers.hpp"
#include "support/camera_images.hpp"
#include "support/jpeg_writer.hpp"
#include "support/screen_camera.hpp"

namespace glint::qr {
namespace {

using testing::packet_like_payload;
using testing::Shot;

std::vector<Bytes> payloads_for(int count, int version, int first_index = 0) {
    std::vector<Bytes> payloads;
    payloads.reserve(count);
    for (int i = 0; i < count; ++i) {
        payloads.push_back(packet_like_payload(first_index + i, testing::capacity_at_level_l(version) - 1));
    }
    return payloads;
}

std::vector<Bytes> sorted(std::vector<Bytes> payloads) {
    std::ranges::sort(payloads);
    return payloads;
}

// Compares found payloads with the expected ones and, on a difference,
// says how many were read and how many of them are foreign, instead of
// printing kilobytes of binary.
::testing::AssertionResult reads_exactly(const std::vector<Bytes>& found, std::vector<Bytes> expected) {
    expected = sorted(std::move(expected));
    if (found == expected) return ::testing::AssertionSuccess();
    const std::set<Bytes> wanted(expected.begin(), expected.end());
    const auto known = std::ranges::count_if(found, [&](const Bytes& p) { return wanted.contains(p); });
    return ::testing::AssertionFailure() << "read " << known << " of " << expected.size() << " codes, plus "
                                         << found.size() - known
                                         << " others; sorted: " << std::ranges::is_sorted(found);
}

// The platform readers with a clock that stands still, so that what is read
// does not depend on how busy the machine is (the budget has its own tests).
std::vector<Bytes> find_in(const GreyImage& image, int columns, int rows, FinderTrace* trace = nullptr) {
    FinderTools tools = platform_finder_tools();
    tools.now = [] { return std::chrono::steady_clock::time_point{}; };
    tools.trace = trace;
    return find_codes(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height),
                      static_cast<std::size_t>(image.width), image.pixels, columns, rows, tools);
}

bool any_call(const FinderTrace& trace, auto predicate) { return std::ranges::any_of(trace.calls, predicate); }

// Readers that see nothing, and a clock that never moves unless told to.
struct FakeTools {
    int primary_calls = 0;
    int secondary_calls = 0;
    std::chrono::milliseconds per_read{0};
    std::chrono::steady_clock::time_point now{};
    FinderTrace trace;

    FinderTools tools() {
        return {[this](const GreyImage&) {
                    ++primary_calls;
                    now += per_read;
                    return std::vector<Bytes>{};
                },
                [this](const GreyImage&) {
                    ++secondary_calls;
                    return std::vector<Bytes>{};
                },
                [this] { return now; }, &trace};
    }
};

std::vector<Bytes> find_blank(FakeTools& fake, int width, int height, int columns, int rows) {
    const GreyImage image = testing::blank_canvas(width, height, 128);
    return find_codes(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                      static_cast<std::size_t>(width), image.pixels, columns, rows, fake.tools());
}

TEST(FindCodes, ImagesTooSmallOrNotFittingTheirBufferGiveNothingWithoutReading) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        std::size_t stride, buffer;
    };
    const Case cases[] = {
        {"20 wide", 20, 500, 20, 20 * 500},
        {"20 high", 500, 20, 500, 500 * 20},
        {"zero height", 100, 0, 100, 10000},
        {"zero width", 0, 100, 0, 10000},
        {"width beyond stride", 100, 100, 90, 100 * 100},
        {"buffer one byte short", 100, 100, 120, 120 * 99 + 99},
        {"stride overflows", 100, 100, std::size_t(-1) / 2, 100 * 100},
    };
    for (const Case& c : cases) {
        FakeTools fake;
        const Bytes buffer(c.buffer, 128);
        EXPECT_TRUE(find_codes(c.width, c.height, c.stride, buffer, 2, 2, fake.tools()).empty()) << c.name;
        EXPECT_EQ(fake.primary_calls + fake.secondary_calls, 0) << c.name;
    }
}

TEST(FindCodes, WorkingSizeFollowsTheHint) {
    struct Case {
        int width, height, columns, rows;
        int working_width, working_height;
    };
    const Case cases[] = {
        {1920, 1080, 1, 1, 640, 360}, {1920, 1080, 2, 2, 1024, 576}, {1920, 1080, 3, 2, 1920, 1080},
        {1080, 1920, 1, 1, 360, 640}, {1920, 1080, 0, 0, 640, 360},  {3000, 1000, 6, 6, 2600, 866},
        {4000, 30, 1, 1, 640, 4},     {600, 400, 1, 1, 600, 400},    {1200, 1200, 9, 1, 1200, 1200},
    };
    for (const Case& c : cases) {
        FakeTools fake;
        find_blank(fake, c.width, c.height, c.columns, c.rows);
        EXPECT_EQ(fake.trace.working_width, c.working_width) << c.width << "x" << c.height;
        EXPECT_EQ(fake.trace.working_height, c.working_height) << c.width << "x" << c.height;
    }
}

TEST(FindCodes, SpentBudgetStopsEveryBudgetedStep) {
    // Each read takes 100 ms: only the whole-image read of stage B runs.
    FakeTools fake;
    fake.per_read = std::chrono::milliseconds(100);
    find_blank(fake, 300, 300, 1, 1);
    ASSERT_EQ(fake.trace.calls.size(), 1u);
    EXPECT_EQ(fake.trace.calls[0].stage, FinderStage::whole_image);
    EXPECT_EQ(fake.trace.calls[0].step, FinderStep::whole);
    EXPECT_EQ(fake.secondary_calls, 0);
}

TEST(FindCodes, BudgetAllowsUpTo69WholeMilliseconds) {
    struct Case {
        int per_read_ms;
        bool grid_split_runs;
    };
    for (const Case c : {Case{69, true}, Case{70, false}}) {
        FakeTools fake;
        fake.per_read = std::chrono::milliseconds(c.per_read_ms);
        find_blank(fake, 300, 300, 1, 1);
        const bool split = any_call(fake.trace, [](const ReaderCall& r) { return r.step == FinderStep::grid_cell; });
        EXPECT_EQ(split, c.grid_split_runs) << c.per_read_ms;
    }
}

// A frame read from a file is bounded by work, not by the clock: under a
// clock that runs fast, as on a loaded machine, it reads the same codes as
// under one that stands still, where a live camera's frame is cut short.
TEST(FindCodes, RecordedFramesReadTheSameCodesUnderAClockThatRunsFast) {
    struct Case {
        const char* name;
        int columns, rows, version;
        double scale, angle;
        int black, white;
        double noise;
        bool blur;
    };
    const Case cases[] = {
        {"4x3 out of focus", 4, 3, 20, 2.6, 0, 25, 225, 2, true},
        {"4x3 tilted, noisy", 4, 3, 10, 3.0, 2, 30, 220, 6, false},
        {"3x2 low contrast", 3, 2, 10, 2.8, 1, 80, 170, 3, false},
    };
    for (const Case& c : cases) {
        const auto payloads = payloads_for(c.columns * c.rows, c.version, 300);
        const GreyImage frame = testing::draw_frame(payloads, c.version, c.columns, 1);
        Shot s;
        s.scale = c.scale;
        s.width = static_cast<int>(frame.width * s.scale * 1.05) + 16;
        s.height = static_cast<int>(frame.height * s.scale * 1.05) + 16;
        s.angle_degrees = c.angle;
        s.black = c.black;
        s.white = c.white;
        s.noise = c.noise;
        s.blur = c.blur;
        CameraFrame photo = testing::photograph(frame, s);

        auto search = [&](bool recorded, std::chrono::milliseconds tick, FinderTrace& trace) {
            FinderTools tools = platform_finder_tools();
            auto now = std::make_shared<std::chrono::steady_clock::time_point>();
            tools.now = [now, tick] { return *now += tick; };
            tools.trace = &trace;
            photo.recorded = recorded;
            return find_codes(photo, c.columns, c.rows, tools);
        };
        FinderTrace still_trace, fast_trace, live_trace;
        const auto at_rest = search(true, std::chrono::milliseconds(0), still_trace);
        const auto loaded = search(true, std::chrono::milliseconds(40), fast_trace);
        EXPECT_TRUE(reads_exactly(at_rest, payloads)) << c.name;
        EXPECT_EQ(loaded, at_rest) << c.name;
        EXPECT_EQ(fast_trace.calls.size(), still_trace.calls.size()) << c.name;
        // The same frame from a live camera stops at the clock.
        search(false, std::chrono::milliseconds(40), live_trace);
        EXPECT_LT(live_trace.calls.size(), still_trace.calls.size()) << c.name;
    }
}

// Nothing to read and every read slow on the clock: a recorded frame still
// goes through the budgeted steps, and its work stays bounded.
TEST(FindCodes, RecordedFrameIgnoresTheClockAndStopsAtItsWork) {
    FakeTools fake;
    fake.per_read = std::chrono::milliseconds(100);
    CameraFrame blank = testing::blank_canvas(1600, 900, 128);
    blank.recorded = true;
    EXPECT_TRUE(find_codes(blank, 4, 3, fake.tools()).empty());
    EXPECT_TRUE(any_call(fake.trace, [](const ReaderCall& r) { return r.step == FinderStep::grid_cell; }));
    EXPECT_GT(fake.trace.work, 0);
    EXPECT_LT(fake.trace.work, std::int64_t{40} * blank.width * blank.height);
}

TEST(FindCodes, EmptySearchRunsEveryStageInOrder) {
    // With a frozen clock and readers that see nothing, the whole cascade
    // runs: whole, the whole image by the secondary reader, 2 × 2 split,
    // blurred, turned, centre, inverted.
    FakeTools fake;
    find_blank(fake, 300, 200, 1, 1);
    std::vector<std::pair<FinderStage, FinderStep>> steps;
    for (const ReaderCall& c : fake.trace.calls) {
        if (steps.empty() || steps.back() != std::pair{c.stage, c.step}) steps.emplace_back(c.stage, c.step);
    }
    const std::vector<std::pair<FinderStage, FinderStep>> expected = {
        {FinderStage::whole_image, FinderStep::whole},     {FinderStage::whole_image, FinderStep::whole_secondary},
        {FinderStage::whole_image, FinderStep::grid_cell}, {FinderStage::blurred_image, FinderStep::whole},
        {FinderStage::turned_image, FinderStep::whole},    {FinderStage::last_resort, FinderStep::centre},
        {FinderStage::last_resort, FinderStep::inverted},
    };
    EXPECT_EQ(steps, expected);
    // A 1 × 1 hint splits 2 × 2: four cells of 150 × 100 plus 12 and 8 pixel
    // margins, clipped at the image edges.
    std::vector<std::pair<int, int>> cells;
    for (const ReaderCall& c : fake.trace.calls) {
        if (c.step == FinderStep::grid_cell) cells.emplace_back(c.width, c.height);
    }
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{162, 108}, {162, 108}, {162, 108}, {162, 108}}));
    // The centre crop is 70 % of each side.
    for (const ReaderCall& c : fake.trace.calls) {
        if (c.step == FinderStep::centre) {
            EXPECT_EQ(std::pair(c.width, c.height), std::pair(210, 140));
        }
    }
    EXPECT_EQ(fake.secondary_calls, 1);
}

TEST(FindCodes, SecondaryReaderReadsTheWholeImageOfFewCodesEarlyAndOfManyOnlyWhenSmall) {
    // A frame of up to four codes gives its working image to the secondary
    // reader once, right after the primary reader's first look (the whole
    // image for one code; for more, before the screen cells), whatever its
    // size. A frame of more codes gives it only as a last resort, and only
    // a small one. The screen cells give each cell to it whatever the size.
    struct Case {
        int width, height, columns, rows;
        int whole_secondary, last_resort_secondary;
        std::size_t calls_before;  // reader calls before the whole image's secondary read
    };
    const Case cases[] = {
        {300, 200, 1, 1, 1, 0, 1},   {1920, 1080, 1, 1, 1, 0, 1}, {400, 300, 2, 2, 1, 0, 0},
        {1920, 1080, 2, 1, 1, 0, 0}, {400, 300, 3, 2, 0, 1, 0},   {401, 300, 3, 2, 0, 0, 0},
    };
    for (const Case& c : cases) {
        FakeTools fake;
        find_blank(fake, c.width, c.height, c.columns, c.rows);
        const auto& calls = fake.trace.calls;
        const auto count = [&](FinderStep step) {
            return std::ranges::count_if(calls, [&](const ReaderCall& r) { return r.step == step; });
        };
        const std::string name = fmt::format("{}x{} hint {}x{}", c.width, c.height, c.columns, c.rows);
        EXPECT_EQ(count(FinderStep::whole_secondary), c.whole_secondary) << name;
        EXPECT_EQ(count(FinderStep::secondary), c.last_resort_secondary) << name;
        const auto first =
            std::ranges::find_if(calls, [](const ReaderCall& r) { return r.step == FinderStep::whole_secondary; });
        if (first != calls.end()) {
            EXPECT_EQ(static_cast<std::size_t>(first - calls.begin()), c.calls_before) << name;
        }
    }
}

TEST(FindCodes, PartialSecondaryReadOfTheWorkingImageIsFollowedByOneInCameraPixels) {
    // A 1920 × 1080 frame of two codes is searched at 1024 × 576. When the
    // secondary reader reads one code there, the screen goes to it again in
    // the camera's own pixels; not when it read none there, nor on the clock
    // with less than half the budget left.
    struct Case {
        const char* name;
        bool working_read_gives_one;
        int working_read_ms;
        int camera_reads;
    };
    const Case cases[] = {
        {"one code from the working image", true, 0, 1},
        {"nothing from the working image", false, 0, 0},
        {"one code, half the budget spent", true, 35, 0},
        {"one code, under half the budget spent", true, 34, 1},
    };
    for (const Case& c : cases) {
        FakeTools fake;
        FinderTools tools = fake.tools();
        std::vector<std::pair<int, int>> secondary_sizes;
        tools.secondary = [&](const GreyImage& image) {
            secondary_sizes.emplace_back(image.width, image.height);
            std::vector<Bytes> found;
            if (image.width == 1024) {
                fake.now += std::chrono::milliseconds(c.working_read_ms);
                if (c.working_read_gives_one) found.push_back(Bytes{1, 2, 3});
            }
            return found;
        };
        const GreyImage blank = testing::blank_canvas(1920, 1080, 128);
        find_codes(1920, 1080, 1920, blank.pixels, 2, 1, tools);
        const auto camera_reads = std::ranges::count_if(
            fake.trace.calls, [](const ReaderCall& r) { return r.step == FinderStep::screen_secondary_camera; });
        EXPECT_EQ(camera_reads, c.camera_reads) << c.name;
        ASSERT_FALSE(secondary_sizes.empty()) << c.name;
        EXPECT_EQ(secondary_sizes.front(), std::pair(1024, 576)) << c.name;
        if (c.camera_reads > 0) {
            ASSERT_GE(secondary_sizes.size(), 2u) << c.name;
            EXPECT_EQ(secondary_sizes[1], std::pair(1920, 1080)) << c.name;
        }
    }
}

TEST(FindCodes, OnlyAStillPictureIsSearchedAsAPage) {
    // A 4K camera frame keeps the budgeted cascade; the same picture handed
    // in as a still goes to the page search.
    for (const bool still : {false, true}) {
        FakeTools fake;
        GreyImage frame = testing::blank_canvas(3840, 2160, 128);
        frame.still = still;
        find_codes(frame, 4, 3, fake.tools());
        ASSERT_FALSE(fake.trace.calls.empty());
        const bool page =
            std::ranges::all_of(fake.trace.calls, [](const ReaderCall& c) { return c.stage == FinderStage::page; });
        const bool camera =
            std::ranges::none_of(fake.trace.calls, [](const ReaderCall& c) { return c.stage == FinderStage::page; });
        EXPECT_TRUE(still ? page : camera) << still;
    }
    // A camera frame's search stops with the budget however large it is.
    FakeTools slow;
    slow.per_read = std::chrono::milliseconds(100);
    find_codes(testing::blank_canvas(3840, 2160, 128), 4, 3, slow.tools());
    EXPECT_LE(slow.primary_calls, 2);
}

// A page's column of three codes run together is read cell by cell. A cell
// whose reads give only a code read before (its own code moved off the even
// split) is read again widened, but only while the column's cells have given
// fewer codes than it has cells.
TEST(FindCodes, PageCellsThatAddNothingAreReadAgainWidenedWhileCodesAreMissing) {
    // The codes without their quiet zones, 2 pixels apart: one area.
    GreyImage page = testing::blank_canvas(1000, 900, 255);
    const auto payloads = payloads_for(3, 6);
    for (int i = 0; i < 3; ++i) {
        const GreyImage code = testing::draw_frame({payloads[i]}, 6, 1, 5);
        const int quiet = 4 * 5;
        const int side = code.width - 2 * quiet;
        page = testing::paste(page, crop(code, quiet, quiet, side, side), 400, 100 + i * (side + 2));
    }
    struct Case {
        const char* what;
        bool every_cell_new;  // each primary read gives another code
        int wide_reads;
    };
    for (const Case& c :
         {Case{"each cell gives its own code", true, 0}, Case{"every cell gives the first cell's code", false, 2}}) {
        int reads = 0;
        FinderTrace trace;
        FinderTools tools{[&](const GreyImage&) {
                              ++reads;
                              return std::vector<Bytes>{Bytes{static_cast<std::uint8_t>(c.every_cell_new ? reads : 1)}};
                          },
                          [](const GreyImage&) { return std::vector<Bytes>{}; },
                          [] { return std::chrono::steady_clock::time_point{}; }, &trace};
        find_page_codes(page, tools);
        const auto count = [&](FinderStep step) {
            return std::ranges::count_if(trace.calls, [&](const ReaderCall& call) { return call.step == step; });
        };
        EXPECT_EQ(count(FinderStep::page_cell), 3) << c.what;
        EXPECT_EQ(count(FinderStep::page_cell_wide), c.wide_reads) << c.what;
    }
}

TEST(FindCodes, GridSplitTriesBothLayoutsAndEnlargesForManyCodes) {
    FakeTools fake;
    find_blank(fake, 600, 400, 3, 2);
    std::vector<std::pair<int, int>> whole_stage_cells;
    int enlarged = 0;
    for (const ReaderCall& c : fake.trace.calls) {
        if (c.stage != FinderStage::whole_image) continue;
        if (c.step == FinderStep::grid_cell) whole_stage_cells.emplace_back(c.width, c.height);
        if (c.step == FinderStep::grid_cell_enlarged) ++enlarged;
    }
    // 3 × 2 then 2 × 3, each cell read and (n = 6 > 4) read again enlarged.
    ASSERT_EQ(whole_stage_cells.size(), 12u);
    EXPECT_EQ(enlarged, 12);
    EXPECT_EQ(whole_stage_cells[0], std::pair(200 + 16, 200 + 16));  // corner cell: one margin
    EXPECT_EQ(whole_stage_cells[1], std::pair(200 + 32, 200 + 16));  // middle column: two margins
    EXPECT_EQ(whole_stage_cells[6], std::pair(300 + 25, 133 + 11));  // 2 × 3 layout starts
}

TEST(FindCodes, ReadsOneCodeAndBinaryPayloadsSurviveBothReaders) {
    Bytes every_byte(256);
    for (int i = 0; i < 256; ++i) every_byte[i] = static_cast<std::uint8_t>(i);
    const GreyImage frame = testing::draw_frame({every_byte}, 10, 1, 4);
    EXPECT_TRUE(reads_exactly(read_codes_primary(frame), std::vector<Bytes>{every_byte}));
    EXPECT_TRUE(reads_exactly(read_codes_secondary(frame), std::vector<Bytes>{every_byte}));
    EXPECT_TRUE(reads_exactly(find_in(frame, 1, 1), std::vector<Bytes>{every_byte}));
}

TEST(FindCodes, PaddedRowsAreReadThroughTheStride) {
    const Bytes payload = packet_like_payload(3, 60);
    const GreyImage frame = testing::draw_frame({payload}, 4, 1, 3);
    const std::size_t stride = frame.width + 13;
    Bytes padded(stride * (frame.height - 1) + frame.width, 0);  // padding is black
    for (int y = 0; y < frame.height; ++y) {
        std::copy_n(frame.pixels.begin() + y * frame.width, frame.width,
                    padded.begin() + static_cast<std::ptrdiff_t>(y * stride));
    }
    EXPECT_TRUE(
        reads_exactly(find_codes(frame.width, frame.height, stride, padded, 1, 1), std::vector<Bytes>{payload}));
}

TEST(FindCodes, SameCodeTwiceIsReturnedOnce) {
    const Bytes payload = packet_like_payload(1, 100);
    const GreyImage frame = testing::draw_frame({payload, payload}, 6, 2, 3);
    const auto found = find_in(frame, 2, 1);
    EXPECT_TRUE(reads_exactly(found, std::vector<Bytes>{payload}));
}

TEST(FindCodes, ResultsAreSortedBytewise) {
    const auto payloads = payloads_for(4, 6);
    const GreyImage frame = testing::draw_frame(payloads, 6, 2, 3);
    EXPECT_TRUE(reads_exactly(find_in(frame, 2, 2), payloads));
}

TEST(FindCodes, InvertedCodeIsFoundOnlyByInversionWhenNothingElseWasRead) {
    const Bytes payload = packet_like_payload(5, 70);
    const GreyImage light_on_dark = invert(testing::draw_frame({payload}, 4, 1, 4));

    FinderTrace trace;
    EXPECT_TRUE(reads_exactly(find_in(light_on_dark, 1, 1, &trace), std::vector<Bytes>{payload}));
    const auto finder = std::ranges::find_if(trace.calls, [](const ReaderCall& c) { return c.new_payloads > 0; });
    ASSERT_NE(finder, trace.calls.end());
    EXPECT_EQ(finder->stage, FinderStage::last_resort);
    EXPECT_EQ(finder->step, FinderStep::inverted);

    // Next to an ordinary code, the inverted one is never looked for.
    const Bytes other = packet_like_payload(6, 70);
    const GreyImage normal = testing::draw_frame({other}, 4, 1, 4);
    GreyImage both = testing::blank_canvas(normal.width * 2 + 40, normal.height, 255);
    both = testing::paste(both, normal, 0, 0);
    both = testing::paste(both, light_on_dark, normal.width + 40, 0);
    FinderTrace both_trace;
    EXPECT_TRUE(reads_exactly(find_in(both, 1, 1, &both_trace), std::vector<Bytes>{other}));
    EXPECT_FALSE(any_call(both_trace, [](const ReaderCall& c) { return c.stage == FinderStage::last_resort; }));
}

TEST(FindCodes, ContentSplitAloneReadsAFullTwelveCodeFrame) {
    const auto payloads = payloads_for(12, 10);
    const GreyImage frame = testing::draw_frame(payloads, 10, 4, 1);
    Shot shot;
    shot.width = 700;
    shot.height = 530;
    shot.scale = 2.6;
    shot.noise = 3;
    FinderTrace trace;
    EXPECT_TRUE(reads_exactly(find_in(testing::photograph(frame, shot), 4, 3, &trace), payloads));
    EXPECT_TRUE(
        std::ranges::all_of(trace.calls, [](const ReaderCall& c) { return c.stage == FinderStage::split_by_content; }));
    EXPECT_FALSE(trace.calls.empty());
}

TEST(FindCodes, ContentSplitSeparatesCodesStackedInOneColumn) {
    const auto payloads = payloads_for(3, 6);
    const GreyImage frame = testing::draw_frame(payloads, 6, 1, 3);
    GreyImage canvas = testing::blank_canvas(frame.width * 2, frame.height + 40, 255);
    canvas = testing::paste(canvas, frame, frame.width / 2, 20);
    FinderTrace trace;
    EXPECT_TRUE(reads_exactly(find_in(canvas, 1, 3, &trace), payloads));
    const auto areas =
        std::ranges::count_if(trace.calls, [](const ReaderCall& c) { return c.step == FinderStep::area; });
    EXPECT_EQ(areas, 3);
}

// The frame shown on the sender's dark window, with room around it: the
// dark surround is not content, so stage A still separates the codes, and
// a tilt that defeats stage A leaves the grid split aligned with the codes.
TEST(FindCodes, DarkSurroundAroundTheFrameIsNotContent) {
    struct Case {
        const char* name;
        double angle;
        bool content_split_alone;
    };
    const Case cases[] = {{"straight", 0, true}, {"tilted", 2.5, false}};
    const auto payloads = payloads_for(6, 10);
    const GreyImage frame = testing::draw_frame(payloads, 10, 3, 1);
    for (const Case& c : cases) {
        Shot shot;
        shot.scale = 3.0;
        shot.angle_degrees = c.angle;
        shot.width = static_cast<int>(frame.width * shot.scale * 1.4);
        shot.height = static_cast<int>(frame.height * shot.scale * 1.25);
        shot.black = 20;
        shot.white = 230;
        shot.surround = 15;
        shot.noise = 2;
        FinderTrace trace;
        EXPECT_TRUE(reads_exactly(find_in(testing::photograph(frame, shot), 3, 2, &trace), payloads)) << c.name;
        const bool alone = std::ranges::all_of(
            trace.calls, [](const ReaderCall& r) { return r.stage == FinderStage::split_by_content; });
        EXPECT_EQ(alone, c.content_split_alone) << c.name;
    }
}

// Camera-like shots of grids from 1 × 1 to 4 × 3: every code is read.
TEST(FindCodes, ReadsEveryCodeOfDegradedCameraShots) {
    struct Case {
        const char* name;
        int columns, rows, version;
        Shot shot;
    };
    auto shot = [](double scale, double angle, double keystone, int black, int white, double noise, bool blur) {
        Shot s;
        s.scale = scale;
        s.angle_degrees = angle;
        s.keystone = keystone;
        s.black = black;
        s.white = white;
        s.noise = noise;
        s.blur = blur;
        return s;
    };
    const Case cases[] = {
        {"1x1 tilted with perspective", 1, 1, 10, shot(3.0, 4, 0.0004, 20, 230, 3, false)},
        {"1x1 dark and out of focus", 1, 1, 10, shot(3.4, -2, 0, 5, 70, 2, true)},
        {"2x1 low contrast", 2, 1, 10, shot(3.2, 1.5, 0, 90, 160, 2, false)},
        {"2x2 rotated", 2, 2, 10, shot(3.0, -2, 0.0002, 30, 220, 3, false)},
        {"3x2 perspective", 3, 2, 10, shot(2.8, 1, 0.0003, 25, 235, 3, false)},
        {"4x3 noisy", 4, 3, 10, shot(3.0, 0.8, 0, 30, 220, 6, false)},
        {"4x3 out of focus", 4, 3, 10, shot(3.6, 0, 0, 30, 220, 2, true)},
    };
    for (const Case& c : cases) {
        const auto payloads = payloads_for(c.columns * c.rows, c.version, 100);
        const GreyImage frame = testing::draw_frame(payloads, c.version, c.columns, 1);
        Shot s = c.shot;
        // The codes fill most of the camera's view, as the receive screen asks.
        s.width = static_cast<int>(frame.width * s.scale * 1.06) + 16;
        s.height = static_cast<int>(frame.height * s.scale * 1.06) + 16;
        const GreyImage photo = testing::photograph(frame, s);
        EXPECT_TRUE(reads_exactly(find_in(photo, c.columns, c.rows), payloads)) << c.name;
    }
}

// Pictures a webcam or phone takes of the sender's screen, through a camera
// model of its own (screen grid, lens, blur, rolling shutter, exposure,
// noise, MJPEG): the search reads every code that one plain whole-picture
// read by zxing-cpp or by zbar gets. The hard camera's frames of two small
// codes are read by a whole-picture zbar call where no area or cell read
// by the primary reader gets them.
TEST(FindCodes, ReadsEveryCodeAPlainWholePictureReadGetsThroughAScreenCamera) {
    struct Case {
        std::string_view strength;
        int version, columns, rows;
        std::uint32_t seed;
    };
    const Case cases[] = {
        {"mild", 25, 2, 1, 3},  {"medium", 25, 2, 1, 5}, {"hard", 10, 2, 1, 7},
        {"hard", 10, 2, 1, 11}, {"hard", 16, 3, 1, 13},
    };
    const std::vector<testing::Strength> strengths = testing::screen_camera_strengths();
    for (const Case& c : cases) {
        const auto strength =
            std::ranges::find_if(strengths, [&](const testing::Strength& s) { return s.name == c.strength; });
        ASSERT_NE(strength, strengths.end()) << c.strength;
        testing::ScreenCamera camera = strength->camera;
        camera.seed = c.seed;
        const auto payloads = payloads_for(c.columns * c.rows, c.version, static_cast<int>(10 * c.seed));
        const GreyImage frame = testing::draw_frame(payloads, c.version, c.columns, 1);
        const GreyImage picture =
            testing::through_jpeg(testing::film_screen(testing::on_screen(frame), camera), camera.jpeg_quality);
        const std::string name =
            fmt::format("{} camera, {} × v{}, seed {}", c.strength, payloads.size(), c.version, c.seed);

        std::set<Bytes> plain;
        for (Bytes& p : read_codes_secondary(picture)) plain.insert(std::move(p));
        const ZXing::ImageView view(picture.pixels.data(), picture.width, picture.height, ZXing::ImageFormat::Lum);
        for (const ZXing::Result& result :
             ZXing::ReadBarcodes(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode))) {
            if (result.isValid()) plain.emplace(result.bytes().begin(), result.bytes().end());
        }
        // A picture no plain read gets anything from shows nothing here.
        ASSERT_FALSE(plain.empty()) << name;
        const std::vector<Bytes> found = find_in(picture, c.columns, c.rows);
        const std::set<Bytes> found_set(found.begin(), found.end());
        for (const Bytes& p : plain) EXPECT_TRUE(found_set.contains(p)) << name << ": a plainly read code missed";
    }
}

// Modules under three camera pixels wide: a soft focus leaves codes the
// plain readers cannot read, and the search tells such shots from sharp
// ones (noise and exposure do not make a shot soft) and reads them sharpened.
TEST(FindCodes, OutOfFocusShotsAreToldApartAndReadSharpened) {
    struct Case {
        const char* name;
        bool blur;
        int black, white;
        double noise, angle;
    };
    const Case cases[] = {
        {"in focus", false, 25, 225, 2, 0},
        {"in focus, noisy", false, 25, 225, 7, 0},
        {"in focus, dark", false, 5, 80, 2, 0},
        {"out of focus", true, 25, 225, 2, 0},
        {"out of focus, low contrast", true, 80, 170, 2, 0},
        // Codes run together in the content areas: the screen cells read them.
        {"out of focus, tilted", true, 25, 225, 2, 2},
    };
    const auto payloads = payloads_for(12, 20, 200);
    const GreyImage frame = testing::draw_frame(payloads, 20, 4, 1);
    for (const Case& c : cases) {
        Shot s;
        s.scale = 2.6;
        s.width = static_cast<int>(frame.width * s.scale * 1.04) + 16;
        s.height = static_cast<int>(frame.height * s.scale * 1.04) + 16;
        s.blur = c.blur;
        s.black = c.black;
        s.white = c.white;
        s.noise = c.noise;
        s.angle_degrees = c.angle;
        FinderTrace trace;
        EXPECT_TRUE(reads_exactly(find_in(testing::photograph(frame, s), 4, 3, &trace), payloads)) << c.name;
        EXPECT_EQ(trace.soft_focus, c.blur) << c.name;
        // Which stage read codes from sharpened copies, if any.
        constexpr FinderStep kSharpened[] = {
            FinderStep::area_sharpened, FinderStep::area_sharpened_enlarged, FinderStep::area_sharpened_secondary,
            FinderStep::cell_sharpened, FinderStep::cell_sharpened_enlarged, FinderStep::cell_sharpened_secondary};
        std::set<FinderStage> sharpened_reads;
        for (const ReaderCall& r : trace.calls) {
            if (r.new_payloads > 0 && std::ranges::find(kSharpened, r.step) != std::end(kSharpened)) {
                sharpened_reads.insert(r.stage);
            }
        }
        const bool blurred_again =
            any_call(trace, [](const ReaderCall& r) { return r.step == FinderStep::area_blurred; });
        if (c.blur) {
            const FinderStage stage = c.angle == 0 ? FinderStage::split_by_content : FinderStage::screen_cells;
            EXPECT_TRUE(sharpened_reads.contains(stage)) << c.name;
            EXPECT_FALSE(blurred_again) << c.name;
        }
    }
}

TEST(FindCodes, NoiseAndHostileHintsNeverCrash) {
    std::mt19937 random(99);
    for (int round = 0; round < 6; ++round) {
        const int width = 21 + static_cast<int>(random() % 300);
        const int height = 21 + static_cast<int>(random() % 300);
        GreyImage image = testing::blank_canvas(width, height, 0);
        for (auto& p : image.pixels) p = (random() % 3 == 0) ? 0 : 255;
        const int columns = static_cast<int>(random() % 20) - 5;
        const int rows = static_cast<int>(random() % 20) - 5;
        EXPECT_TRUE(find_in(image, columns, rows).empty());
    }
}

}  // namespace
}  // namespace glint::qr
