// Speed and recall of the code finder on 1920 × 1080 grey camera images of
// the three frame shapes the sender uses most: max (12 codes of version 25),
// turbo (6 of version 20) and reliable (1 of version 10). Prints, per
// shape, the time of one search on a clean image and over a degraded set
// (tilt, perspective, focus, noise, JPEG, dark and low-contrast exposure,
// one trouble per image), with the share of codes read beside what one
// plain whole-picture zxing-cpp read and one zbar read get; then a harder set
// with all troubles at once. `--explain` prints every search's reader calls;
// `--only max:combined` runs one shape (and one trouble), `--only page` the pages.
// Then the page search: a 20-code paper page scanned at 150 and 300 dpi
// (rendered by pdftoppm, when installed).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "glint/codes/frame_image.hpp"
#include "glint/codes/transfer_rate.hpp"
#include "glint/media/picture_files.hpp"
#include "glint/paper/paper_layout.hpp"
#include "glint/paper/paper_page.hpp"
#include "glint/qr/find_codes.hpp"
#include "glint/qr/qr_code.hpp"
#include "plain_reads.hpp"
#include "qr/code_readers.hpp"
#include "support/camera_shot.hpp"
#include "support/jpeg_writer.hpp"

namespace {

using glint::Bytes;
using glint::qr::GreyImage;
using glint::testing::Shot;

// Every shot, and the width and height caps on base_scale in run_shape, are sized to this camera
// frame.
constexpr int kCameraWidth = 1920;
constexpr int kCameraHeight = 1080;

// One grid of codes that all share one version: columns × rows codes, each at error level L; fill
// is the share of the camera's height the frame should take.
struct FrameShape {
    const char* name;
    int version;
    int columns;
    int rows;
    double fill;  // share of the camera's height the frame takes
};

// Draws the frame's columns × rows payloads from a fixed seed, so every run searches the same
// frame; each is 14 bytes longer than symbol_size reports for the version at level L, and its
// first four random bytes are overwritten with the same tag.
std::vector<Bytes> frame_payloads(const FrameShape& shape, std::uint32_t seed) {
    const std::size_t length = glint::codes::symbol_size(shape.version, glint::qr::kEccL).value() + 14;
    std::mt19937 random(seed);
    std::vector<Bytes> payloads;
    for (int i = 0; i < shape.columns * shape.rows; ++i) {
        Bytes p(length);
        for (auto& b : p) b = static_cast<std::uint8_t>(random());
        std::copy_n("GPF1", 4, p.begin());
        payloads.push_back(std::move(p));
    }
    return payloads;
}

// Encodes each payload as its own code of the shape's version at level L, in payload order, and
// renders them into one columns × rows frame before converting it to grey.
GreyImage draw(const FrameShape& shape, const std::vector<Bytes>& payloads) {
    std::vector<glint::qr::QrSymbol> codes;
    codes.reserve(payloads.size());
    for (const Bytes& p : payloads) codes.push_back(glint::qr::encode_code(p, shape.version, glint::qr::kEccL).value());
    return glint::testing::grey_of(glint::codes::render_frame_image(codes, shape.columns, shape.rows, 1));
}

// Compress to JPEG and back, as a camera's MJPEG stream would.
GreyImage through_jpeg(const GreyImage& image, int quality) {
    // A failed decode throws, and nothing in the bench catches it, so one bad image ends the run.
    auto decoded = glint::media::decode_grey_picture(glint::testing::grey_jpeg(image, quality), "frame");
    if (!decoded) throw std::runtime_error(decoded.error().message());
    return std::move(*decoded);
}

// Codes one plain whole-picture read gets: zxing-cpp, zbar, either.
struct PlainCounts {
    int zxing = 0;
    int zbar = 0;
    int either = 0;
};

// One row of the report, summed over every image added to it: each search's time, plus the codes
// expected, the codes read, the codes readable and the plain counts.
struct Measure {
    std::vector<double> milliseconds;
    int codes = 0;
    int read = 0;
    int readable = -1;  // codes a reader reads from their own areas; -1: not measured
    std::optional<PlainCounts> plain;  // not measured on the clean image and pages

    void add(double ms, int expected, int found, int can_read = -1) {
        milliseconds.push_back(ms);
        codes += expected;
        read += found;
        // The first add that has a count lifts readable from -1 to 0 before adding, and that turns
        // the column on: -1, then 5 gives 5, then 3 gives 8; adds without a count leave it as it
        // is.
        if (can_read >= 0) readable = std::max(readable, 0) + can_read;
    }
    void add_plain(const PlainCounts& counts) {
        // Zero sums are made on the first call only, so a measure that never gets plain counts
        // keeps plain empty and prints no plain column.
        PlainCounts& sum = plain ? *plain : plain.emplace();
        sum.zxing += counts.zxing;
        sum.zbar += counts.zbar;
        sum.either += counts.either;
    }
    void print(const char* what) {
        // Sorting in place puts the median in the middle slot and the worst time last. With 15
        // times the median is index 7; with 8 it is index 4, the upper middle. At least one search
        // must have been added.
        std::ranges::sort(milliseconds);
        const double median = milliseconds[milliseconds.size() / 2];
        fmt::print("  {:<9} {:3} searches  median {:6.1f} ms  worst {:6.1f} ms  read {:4}/{:<4} ({:5.1f}%)", what,
                   milliseconds.size(), median, milliseconds.back(), read, codes, 100.0 * read / codes);
        if (readable >= 0) fmt::print("  readable at all {:5.1f}%", 100.0 * readable / codes);
        if (plain)
            fmt::print("  plain reads: zxing {:4}  zbar {:4}  union {:4}", plain->zxing, plain->zbar, plain->either);
        fmt::print("\n");
    }
};

// Counts the expected payloads that appear in found, using binary search, so found must be sorted.
// A payload found twice still counts once.
int count_read(const std::vector<Bytes>& found, const std::vector<Bytes>& expected) {
    return static_cast<int>(
        std::ranges::count_if(expected, [&](const Bytes& p) { return std::ranges::binary_search(found, p); }));
}

// The two readers' lists are sorted here for count_read; reads.either is used as it is returned.
PlainCounts plain_counts(const GreyImage& image, const std::vector<Bytes>& expected) {
    glint::bench::PlainReads reads = glint::bench::plain_reads(image);
    std::ranges::sort(reads.zxing);
    std::ranges::sort(reads.zbar);
    return {count_read(reads.zxing, expected), count_read(reads.zbar, expected), count_read(reads.either, expected)};
}

// `--work`: search as a frame read from a file is searched, within the
// budget counted in work instead of the clock.
glint::qr::SearchBudget budget = glint::qr::SearchBudget::clock;

// Times only the find_codes call, not the fetching of the platform tools, and hands the codes back
// through found.
double search(const GreyImage& image, const FrameShape& shape, std::vector<Bytes>& found) {
    glint::qr::FinderTools tools = glint::qr::platform_finder_tools();
    tools.budget = budget;
    const auto start = std::chrono::steady_clock::now();
    found =
        glint::qr::find_codes(image.width, image.height, image.width, image.pixels, shape.columns, shape.rows, tools);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What goes wrong in a camera image. Every degraded image has the base
// conditions (scale 0.9–1.0 of the nominal, tilt within ±0.5°, noise σ 2,
// a dark surround) and one trouble; `combined` has them all at once.
enum class Trouble { tilt, perspective, blur, noise, jpeg, dark, low_contrast, combined };
// Same order as the enum, with combined last: run_shape relies on that to print the summed
// single-trouble row just before combined.
constexpr Trouble kTroubles[] = {Trouble::tilt, Trouble::perspective, Trouble::blur,         Trouble::noise,
                                 Trouble::jpeg, Trouble::dark,        Trouble::low_contrast, Trouble::combined};

const char* trouble_name(Trouble t) {
    // Indexed by the enum's value, so it must follow the enum's order; these are also the names
    // that `--only SHAPE:TROUBLE` matches.
    constexpr const char* kNames[] = {"tilt", "keystone", "blur", "noise", "jpeg", "dark", "low-contr", "combined"};
    return kNames[static_cast<int>(t)];
}

struct DegradedShot {
    Shot shot;
    int jpeg_quality = 0;  // 0: not compressed
};

// The seed comes from the trouble and the image index, so each pair gives the same shot on every
// run. For example, blur (2) at index 3 gives 1000 + 74 + 3 = 1077. Two troubles can share a seed:
// tilt at index 37 and keystone at index 0 both give 1037.
DegradedShot degraded_shot(Trouble trouble, double base_scale, int index) {
    std::mt19937 random(1000 + 37 * static_cast<int>(trouble) + index);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); };
    DegradedShot d;
    Shot& s = d.shot;
    // These are the base conditions; each case of the switch below overwrites only the fields its
    // trouble changes.
    s.width = kCameraWidth;
    s.height = kCameraHeight;
    s.scale = base_scale * uniform(0.9, 1.0);
    s.angle_degrees = uniform(-0.5, 0.5);
    s.black = 25;
    s.white = 225;
    s.noise = 2;
    s.seed = static_cast<std::uint32_t>(index + 1);
    // Alternates direction, so even indices tilt one way and odd ones the other, each by 1.5° to
    // 3°.
    const double sign = index % 2 == 0 ? 1 : -1;
    switch (trouble) {
        case Trouble::tilt: s.angle_degrees = sign * uniform(1.5, 3); break;
        case Trouble::perspective: s.keystone = uniform(0.00002, 0.00006); break;
        case Trouble::blur: s.blur = true; break;
        case Trouble::noise: s.noise = uniform(5, 8); break;
        case Trouble::jpeg: d.jpeg_quality = 75; break;
        // The comma operator sets both black and white in one statement.
        case Trouble::dark: s.black = 5, s.white = 80; break;
        case Trouble::low_contrast: s.black = 80, s.white = 170; break;
        case Trouble::combined: {
            s.angle_degrees = uniform(-3, 3);
            s.keystone = uniform(0, 0.00008);
            // Exposures cycle with the index. Every second image (even index) is also
            // JPEG-compressed, and every third one (index 1, 4, 7, …) is blurred, so the mixes
            // differ from image to image.
            constexpr int kExposures[][2] = {{25, 225}, {5, 80}, {80, 170}, {60, 255}};
            s.black = kExposures[index % 4][0];
            s.white = kExposures[index % 4][1];
            s.noise = uniform(2, 6);
            s.blur = index % 3 == 1;
            d.jpeg_quality = index % 2 == 0 ? 75 : 0;
            break;
        }
    }
    return d;
}

bool explain = false;
// `--only SHAPE` or `--only SHAPE:TROUBLE` limits the run to one frame shape
// (and one trouble), for looking at one set of searches.
std::string only_shape;
// Empty means every trouble; otherwise it is compared with trouble_name.
std::string only_trouble;

// Camera position of frame point (x, y) under a shot (the inverse of the
// mapping `photograph` samples with).
std::pair<double, double> camera_point(const GreyImage& frame, const Shot& s, double x, double y) {
    // Centres the point on its pixel (+0.5), scales it, then rotates it, then applies the
    // keystone. The keystone divides y by 1 + k·y and shrinks x by 1 − k·y′. Finally the point is
    // moved to the camera's centre. For example, with k = 0.00004 and a rotated y of 500, y′ = 500
    // / 1.02 ≈ 490.2 and x shrinks by about 2%.
    const double a = s.angle_degrees * std::numbers::pi / 180.0;
    const double dx = (x + 0.5 - frame.width / 2.0) * s.scale;
    const double dy = (y + 0.5 - frame.height / 2.0) * s.scale;
    const double xk = std::cos(a) * dx - std::sin(a) * dy;
    const double yk = std::sin(a) * dx + std::cos(a) * dy;
    const double yp = yk / (1 + s.keystone * yk);
    const double xp = xk * (1 - s.keystone * yp);
    return {xp + s.width / 2.0, yp + s.height / 2.0};
}

// How many codes are readable at all: handed each code's own area, plain
// or enlarged, to either reader. What a perfect split could reach.
int oracle_read(const GreyImage& image, const GreyImage& frame, const Shot& s, const FrameShape& shape,
                const std::vector<Bytes>& expected) {
    int read = 0;
    // Each code's cell is a plain share of the frame, cut evenly by columns and rows. Its four
    // corners are mapped into the camera, and the bounding box of the four points is cropped.
    const double cw = double(frame.width) / shape.columns;
    const double ch = double(frame.height) / shape.rows;
    for (int r = 0; r < shape.rows; ++r) {
        for (int c = 0; c < shape.columns; ++c) {
            double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
            for (int corner = 0; corner < 4; ++corner) {
                const int right = corner % 2, below = corner / 2;
                auto [u, v] = camera_point(frame, s, (c + right) * cw, (r + below) * ch);
                x0 = std::min(x0, u);
                x1 = std::max(x1, u);
                y0 = std::min(y0, v);
                y1 = std::max(y1, v);
            }
            // The clamps keep the box inside the image and at least one pixel wide and tall, even
            // when a cell maps wholly past an edge.
            const int ix0 = std::clamp(int(x0), 0, image.width - 1), iy0 = std::clamp(int(y0), 0, image.height - 1);
            const int ix1 = std::clamp(int(x1), ix0 + 1, image.width), iy1 = std::clamp(int(y1), iy0 + 1, image.height);
            const GreyImage area = glint::qr::crop(image, ix0, iy0, ix1 - ix0, iy1 - iy0);
            // A cell counts as read when any payload read from it belongs to the frame, whichever
            // cell that payload came from.
            auto reads = [&](const std::vector<Bytes>& found) {
                return std::ranges::any_of(found,
                                           [&](const Bytes& p) { return std::ranges::binary_search(expected, p); });
            };
            // The || short-circuits, so the enlarged read and the secondary read run only when the
            // reads before them found none of the frame's payloads; each cell adds at most 1.
            read += reads(glint::qr::read_codes_primary(area)) ||
                    reads(glint::qr::read_codes_primary(glint::qr::enlarge2x(area))) ||
                    reads(glint::qr::read_codes_secondary(area));
        }
    }
    return read;
}

void explain_search(const GreyImage& image, const GreyImage& frame, const Shot& s, const FrameShape& shape,
                    const std::vector<Bytes>& expected, int index) {
    // Also kept as /tmp/find-codes/<shape>-<n>.pgm for looking at.
    glint::qr::FinderTrace trace;
    glint::qr::FinderTools tools = glint::qr::platform_finder_tools();
    tools.trace = &trace;
    tools.budget = budget;
    // Every reader call timed, in the order the trace lists them.
    std::vector<double> call_ms;
    // The wrapper copies the reader it wraps, so after tools.primary is replaced below, the
    // wrapper still calls the old reader rather than itself.
    auto timed = [&call_ms](const glint::qr::CodeReader& reader) {
        return [&call_ms, reader](const GreyImage& image) {
            const auto start = std::chrono::steady_clock::now();
            auto found = reader(image);
            call_ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            return found;
        };
    };
    tools.primary = timed(tools.primary);
    tools.secondary = timed(tools.secondary);
    const auto start = std::chrono::steady_clock::now();
    const auto found =
        glint::qr::find_codes(image.width, image.height, image.width, image.pixels, shape.columns, shape.rows, tools);
    const double total_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The header gives the total time, the trace's work in millions, and "soft" when the trace
    // marks soft focus.
    std::string steps =
        fmt::format(" {:.0f} ms {:.1f} Mpx{}:", total_ms, trace.work / 1e6, trace.soft_focus ? " soft" : "");
    for (std::size_t i = 0; i < trace.calls.size(); ++i) {
        const auto& call = trace.calls[i];
        // Each call prints as a stage letter taken from the stage's value, then the step, the area
        // size, any new payloads, and the call's time. Times are matched to calls by position, and
        // 0 is printed where no time was recorded.
        steps += fmt::format(" {}{}:{}x{}{}({:.0f})", "ABCDEPS"[int(call.stage)], int(call.step), call.width,
                             call.height, call.new_payloads ? fmt::format("+{}", call.new_payloads) : "",
                             i < call_ms.size() ? call_ms[i] : 0.0);
    }
    // The trace text is cut at 2400 characters, so each search still prints as one line.
    fmt::print("    #{:2} read {:2} readable {:2}  black {:3} white {:3} blur {} angle {:5.2f} |{}\n", index,
               count_read(found, expected), oracle_read(image, frame, s, shape, expected), s.black, s.white, s.blur,
               s.angle_degrees, steps.size() > 2400 ? steps.substr(0, 2400) + " ..." : steps);
    std::error_code ignored;
    std::filesystem::create_directories("/tmp/find-codes", ignored);
    // Writes a binary PGM; if the file cannot be opened, the image is just not saved.
    FILE* f = std::fopen(fmt::format("/tmp/find-codes/{}-{}.pgm", shape.name, index).c_str(), "wb");
    if (f != nullptr) {
        fmt::print(f, "P5\n{} {}\n255\n", image.width, image.height);
        std::fwrite(image.pixels.data(), 1, image.pixels.size(), f);
        std::fclose(f);
    }
}

void run_shape(const FrameShape& shape, int per_trouble) {
    const auto payloads = frame_payloads(shape, 7);
    auto expected = payloads;
    // Sorted once here, because count_read and oracle_read look payloads up by binary search.
    std::ranges::sort(expected);
    const GreyImage frame = draw(shape, payloads);
    // Fits the frame to fill of the camera's height, but no more than 95% of its width. For
    // example, a frame 1000 pixels high with fill 0.98 gets 1080 × 0.98 / 1000 ≈ 1.06, if the
    // width cap is larger.
    const double base_scale = std::min(kCameraHeight * shape.fill / frame.height, kCameraWidth * 0.95 / frame.width);
    fmt::print("{}: {} × v{} ({} × {}), {:.2f} camera pixels per module\n", shape.name, payloads.size(), shape.version,
               shape.columns, shape.rows, base_scale);

    // The clean shot sets only size, scale and exposure; every other field keeps Shot's defaults.
    Shot clean;
    clean.width = kCameraWidth;
    clean.height = kCameraHeight;
    clean.scale = base_scale;
    clean.black = 20;
    clean.white = 235;
    const GreyImage clean_image = glint::testing::photograph(frame, clean);
    Measure clean_measure;
    std::vector<Bytes> found;
    // The same image is searched 15 times to get a spread of times, and reads are summed over all
    // 15, so the percentage is the average per search.
    for (int i = 0; i < 15; ++i) {
        const double ms = search(clean_image, shape, found);
        clean_measure.add(ms, static_cast<int>(expected.size()), count_read(found, expected));
    }
    clean_measure.print("clean");
    // Index -1 marks the clean image in the explain line and in the saved file name.
    if (explain) explain_search(clean_image, frame, clean, shape, expected, -1);

    Measure degraded;
    for (const Trouble trouble : kTroubles) {
        if (!only_trouble.empty() && only_trouble != trouble_name(trouble)) continue;
        // With `--only` on one trouble other than combined, this row never prints; when only
        // combined runs, degraded is empty and is skipped.
        if (trouble == Trouble::combined && !degraded.milliseconds.empty()) degraded.print("degraded");
        Measure kind;
        for (int i = 0; i < per_trouble; ++i) {
            const DegradedShot d = degraded_shot(trouble, base_scale, i);
            GreyImage image = glint::testing::photograph(frame, d.shot);
            // JPEG comes after photographing, so the compression sees the camera's noise and blur.
            if (d.jpeg_quality > 0) image = through_jpeg(image, d.jpeg_quality);
            if (explain) explain_search(image, frame, d.shot, shape, expected, i);
            const double ms = search(image, shape, found);
            const int read = count_read(found, expected);
            kind.add(ms, static_cast<int>(expected.size()), read, oracle_read(image, frame, d.shot, shape, expected));
            const PlainCounts plain = plain_counts(image, expected);
            kind.add_plain(plain);
            // Combined stays out of the degraded sum, so that row covers the single troubles only.
            if (trouble != Trouble::combined) {
                degraded.add(ms, static_cast<int>(expected.size()), read);
                degraded.add_plain(plain);
            }
        }
        kind.print(trouble_name(trouble));
    }
}

// A scan of the fullest paper page at `dpi`, or nothing without pdftoppm.
std::optional<GreyImage> scanned_page(const glint::Bytes& payload, int dpi) {
    // The PDF has a title, no lines and an empty date; if it cannot be made, there is no scan.
    const auto page =
        glint::paper::make_paper_pdf(payload, {.title = "Benchmark page", .lines = {}, .printed_date = ""});
    if (!page) return std::nullopt;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "glint-bench-page";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    FILE* f = std::fopen((dir / "page.pdf").c_str(), "wb");
    if (f == nullptr) return std::nullopt;
    std::fwrite(page->pdf.data(), 1, page->pdf.size(), f);
    std::fclose(f);
    // -singlefile makes pdftoppm write scan.png with no page number. Errors are discarded, and any
    // non-zero status, including a missing pdftoppm, means there is no scan.
    const std::string command = fmt::format("pdftoppm -r {} -gray -png -singlefile '{}' '{}' 2>/dev/null", dpi,
                                            (dir / "page.pdf").string(), (dir / "scan").string());
    if (std::system(command.c_str()) != 0) return std::nullopt;
    auto image = glint::media::read_grey_picture(dir / "scan.png");
    std::filesystem::remove_all(dir, ignored);
    if (!image) return std::nullopt;
    image->still = true;
    return std::move(*image);
}

void run_page(int dpi) {
    // A random payload of the largest size a page holds, from a fixed seed, fills the page.
    glint::Bytes payload(glint::paper::paper_max_bytes());
    std::mt19937 random(11);
    for (auto& b : payload) b = static_cast<std::uint8_t>(random());
    const std::optional<GreyImage> scan = scanned_page(payload, dpi);
    if (!scan) {
        fmt::print("page at {} dpi: skipped (pdftoppm missing)\n", dpi);
        return;
    }
    Measure measure;
    std::vector<Bytes> found;
    // 19 different codes: the header is printed twice.
    constexpr int kDistinctCodes = 19;
    for (int i = 0; i < 9; ++i) {
        const auto start = std::chrono::steady_clock::now();
        found = glint::qr::find_codes(*scan, 1, 1);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The count read is found.size(), compared against the 19 distinct codes; it is not
        // matched against the payload.
        measure.add(ms, kDistinctCodes, static_cast<int>(found.size()));
    }
    fmt::print("page: 20 × v20 scanned at {} dpi ({} × {})\n", dpi, scan->width, scan->height);
    measure.print("scan");
}

}  // namespace

// Any unrecognised argument is taken as the number of images per trouble. atoi gives 0 for
// non-numbers, so those become 1; a trailing `--only` with no value lands there too.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a failure ends the bench
    int per_trouble = 8;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--explain") {
            explain = true;
        } else if (std::string_view(argv[i]) == "--work") {
            budget = glint::qr::SearchBudget::work;
        } else if (std::string_view(argv[i]) == "--only" && i + 1 < argc) {
            const std::string only = argv[++i];
            const auto colon = only.find(':');
            // With no colon, substr(0, npos) takes the whole argument as the shape, and
            // only_trouble stays empty.
            only_shape = only.substr(0, colon);
            if (colon != std::string::npos) only_trouble = only.substr(colon + 1);
        } else {
            per_trouble = std::max(1, std::atoi(argv[i]));
        }
    }
    const FrameShape shapes[] = {
        {"max", 25, 4, 3, 0.98},
        {"turbo", 20, 3, 2, 0.9},
        {"reliable", 10, 1, 1, 0.6},
    };
    for (const FrameShape& shape : shapes) {
        if (only_shape.empty() || only_shape == shape.name) run_shape(shape, per_trouble);
    }
    // Pages run with no `--only`, or with `--only page`. Because no frame shape is named page,
    // that option runs the pages alone.
    if (!only_shape.empty() && only_shape != "page") return 0;
    for (const int dpi : {150, 300}) run_page(dpi);
}
