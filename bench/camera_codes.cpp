// The code finder against plain readers through a second camera model, one
// the finder was not tuned on: a 30 frames-per-second webcam or phone
// filming the sender's screen (see tests/support/screen_camera.hpp), each
// code frame seen two or three times, at strengths from mild to hard. For
// each strength and frame shape it prints the codes the finder reads
// (searched as a live camera's frame, on the clock), the codes one
// whole-picture zxing-cpp read and one zbar read get, their union, the
// finder's time per picture (median, p95) and its reader calls per
// picture, then the same reads with two threads keeping cores busy beside.
// Then the max profile through the mild camera, one picture per code
// frame as `glint decode` reads a folder: the pictures until the payload
// is complete, against the first pass.
//
//   bench_camera_codes [--only SHAPE] [--strength NAME] [--explain] [--first-pass]
//   bench_camera_codes --film STRENGTH IN_DIR OUT_DIR   (frame-*.png to camera JPEGs)
//   bench_camera_codes --probe-pictures DIR | --count-probe RESULTS   (for bisecting older finders)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "glint/codes/frame_image.hpp"
#include "glint/codes/light_receiver.hpp"
#include "glint/codes/light_sender.hpp"
#include "glint/codes/profiles.hpp"
#include "glint/codes/transfer_rate.hpp"
#include "glint/media/picture_files.hpp"
#include "glint/qr/find_codes.hpp"
#include "glint/qr/qr_code.hpp"
#include "plain_reads.hpp"
#include "qr/code_readers.hpp"
#include "support/camera_shot.hpp"
#include "support/jpeg_writer.hpp"
#include "support/screen_camera.hpp"

namespace {

using glint::Bytes;
using glint::qr::GreyImage;
using glint::testing::on_screen;
using glint::testing::screen_camera_strengths;
using glint::testing::ScreenCamera;
using glint::testing::Strength;

constexpr double kCameraFps = 30;
constexpr double kSenderFps = 12;
constexpr double kReadoutSeconds = 0.024;  // rolling shutter: top row to bottom row

struct FrameShape {
    const char* name;
    int version;
    int columns;
    int rows;
    std::uint8_t level;
};

std::vector<Bytes> frame_payloads(const FrameShape& shape, std::uint32_t seed) {
    const std::size_t length = glint::codes::symbol_size(shape.version, shape.level).value() + 14;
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

GreyImage grey_frame(const std::vector<glint::qr::QrSymbol>& codes, int columns, int rows) {
    return glint::testing::grey_of(glint::codes::render_frame_image(codes, static_cast<std::uint32_t>(columns),
                                                                    static_cast<std::uint32_t>(rows), 1));
}

GreyImage through_jpeg(const GreyImage& image, int quality) {
    if (quality <= 0) return image;
    auto decoded = glint::media::decode_grey_picture(glint::testing::grey_jpeg(image, quality), "frame");
    if (!decoded) throw std::runtime_error(decoded.error().message());
    return std::move(*decoded);
}

// A hand's small changes from one picture to the next.
ScreenCamera jittered(ScreenCamera camera, std::uint32_t seed) {
    std::mt19937 random(seed);
    auto around = [&](double value, double spread) {
        return value + std::uniform_real_distribution<double>(-spread, spread)(random);
    };
    camera.tilt_degrees = around(camera.tilt_degrees, 0.3);
    camera.defocus_radius = std::max(0.0, around(camera.defocus_radius, 0.2));
    camera.motion_pixels = std::max(0.0, around(camera.motion_pixels, camera.motion_pixels * 0.4));
    camera.seed = seed;
    return camera;
}

struct Row {
    int pictures = 0;
    int shown = 0;
    int finder = 0, zxing = 0, zbar = 0, either = 0, busy_finder = 0;
    std::vector<double> ms, busy_ms;
    std::size_t calls = 0, busy_calls = 0;
};

int count_in(const std::vector<Bytes>& found, const std::set<Bytes>& wanted) {
    return static_cast<int>(std::ranges::count_if(found, [&](const Bytes& p) { return wanted.contains(p); }));
}

// Two threads that keep a core each busy while they live.
class BusyThreads {
public:
    BusyThreads() {
        for (int i = 0; i < 2; ++i) {
            threads_.emplace_back([this] {
                volatile std::uint64_t x = 0;
                while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
            });
        }
    }
    ~BusyThreads() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

// `--keep DIR`: every picture also as DIR/<strength>-<shape>-<n>.pgm, with
// DIR/list.txt of "path columns rows", for looking at one search.
std::filesystem::path keep_dir;

void keep_picture(const GreyImage& picture, const std::string& name, const FrameShape& shape) {
    std::filesystem::create_directories(keep_dir);
    const std::filesystem::path path = keep_dir / (name + ".pgm");
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return;
    fmt::print(out, "P5\n{} {}\n255\n", picture.width, picture.height);
    std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), out);
    std::fclose(out);
    FILE* list = std::fopen((keep_dir / "list.txt").c_str(), "a");
    if (list == nullptr) return;
    fmt::print(list, "{} {} {}\n", path.string(), shape.columns, shape.rows);
    std::fclose(list);
}

// `--explain`: each picture's search, reader call by reader call (stage,
// step, size, payloads added, milliseconds), beside what single reads of
// the whole picture and of its working-size copy get and cost.
bool explain = false;

template <typename Read>
std::pair<int, double> timed_count(Read read, const std::set<Bytes>& wanted) {
    const auto start = std::chrono::steady_clock::now();
    const auto found = read();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {count_in(found, wanted), ms};
}

void explain_picture(const GreyImage& picture, const FrameShape& shape, const std::set<Bytes>& wanted, int index) {
    glint::qr::FinderTrace trace;
    glint::qr::FinderTools tools = glint::qr::platform_finder_tools();
    tools.trace = &trace;
    std::vector<double> call_ms;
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
    const auto [read, total_ms] =
        timed_count([&] { return glint::qr::find_codes(picture, shape.columns, shape.rows, tools); }, wanted);
    std::string steps = fmt::format(" {:.0f} ms{}:", total_ms, trace.soft_focus ? " soft" : "");
    for (std::size_t i = 0; i < trace.calls.size(); ++i) {
        const auto& call = trace.calls[i];
        steps += fmt::format(" {}{}:{}x{}{}({:.0f})", "ABCDEPS"[int(call.stage)], int(call.step), call.width,
                             call.height, call.new_payloads ? fmt::format("+{}", call.new_payloads) : "",
                             i < call_ms.size() ? call_ms[i] : 0.0);
    }
    const GreyImage working = glint::qr::box_downscale(picture, trace.working_width, trace.working_height);
    const auto zb = timed_count([&] { return glint::qr::read_codes_secondary(picture); }, wanted);
    const auto zb_working = timed_count([&] { return glint::qr::read_codes_secondary(working); }, wanted);
    const auto primary = timed_count([&] { return glint::qr::read_codes_primary(picture); }, wanted);
    const auto primary_working = timed_count([&] { return glint::qr::read_codes_primary(working); }, wanted);
    fmt::print(
        "    #{:2} of {} read {} | zbar {} ({:.0f}) zbar working {} ({:.0f}) primary {} ({:.0f}) primary working {} "
        "({:.0f}) |{}\n",
        index, wanted.size(), read, zb.first, zb.second, zb_working.first, zb_working.second, primary.first,
        primary.second, primary_working.first, primary_working.second, steps);
}

void run(const Strength& strength, const FrameShape& shape) {
    constexpr int kCodeFrames = 8;
    std::vector<GreyImage> screens;
    std::vector<std::set<Bytes>> shown;
    for (int f = 0; f < kCodeFrames; ++f) {
        const auto payloads = frame_payloads(shape, static_cast<std::uint32_t>(100 + f));
        std::vector<glint::qr::QrSymbol> codes;
        codes.reserve(payloads.size());
        for (const Bytes& p : payloads) codes.push_back(glint::qr::encode_code(p, shape.version, shape.level).value());
        screens.push_back(on_screen(grey_frame(codes, shape.columns, shape.rows)));
        shown.emplace_back(payloads.begin(), payloads.end());
    }
    Row row;
    const int pictures = static_cast<int>(kCodeFrames * kCameraFps / kSenderFps) - 1;
    for (int k = 0; k < pictures; ++k) {
        // The rows of picture k are read from t to t + readout; the screen
        // may change to the next code frame on the way.
        const double t = k / kCameraFps + 0.005;
        const int first = static_cast<int>(t * kSenderFps);
        const int last = std::min(static_cast<int>((t + kReadoutSeconds) * kSenderFps), kCodeFrames - 1);
        const ScreenCamera camera = jittered(strength.camera, static_cast<std::uint32_t>(7919 * k + 17));
        int switch_row = 1 << 30;
        if (last != first) {
            const double switch_time = last / kSenderFps;
            switch_row = static_cast<int>((switch_time - t) / kReadoutSeconds * camera.height);
        }
        const GreyImage picture = through_jpeg(
            glint::testing::film_screen(screens[first], camera, &screens[last], switch_row), camera.jpeg_quality);
        if (!keep_dir.empty()) keep_picture(picture, fmt::format("{}-{}-{:02}", strength.name, shape.name, k), shape);
        std::set<Bytes> wanted = shown[first];
        wanted.insert(shown[last].begin(), shown[last].end());

        auto finder_read = [&](std::vector<double>& times, std::size_t& calls) {
            glint::qr::FinderTrace trace;
            glint::qr::FinderTools tools = glint::qr::platform_finder_tools();
            tools.trace = &trace;
            const auto start = std::chrono::steady_clock::now();
            const auto found = glint::qr::find_codes(picture, shape.columns, shape.rows, tools);
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            calls += trace.calls.size();
            return count_in(found, wanted);
        };
        if (explain) explain_picture(picture, shape, wanted, k);
        row.finder += finder_read(row.ms, row.calls);
        const glint::bench::PlainReads plain = glint::bench::plain_reads(picture);
        row.zxing += count_in(plain.zxing, wanted);
        row.zbar += count_in(plain.zbar, wanted);
        row.either += count_in(plain.either, wanted);
        {
            BusyThreads busy;
            row.busy_finder += finder_read(row.busy_ms, row.busy_calls);
        }
        ++row.pictures;
    }
    fmt::print(
        "  {:<6} {:<8} {:3} pictures  finder {:4}  zxing {:4}  zbar {:4}  union {:4}  finder/union {:5.1f}%  "
        "median {:5.1f} ms  p95 {:5.1f} ms  {:5.1f} reads/picture | busy: finder {:4}  median {:5.1f} ms  {:5.1f} "
        "reads/picture\n",
        strength.name, shape.name, row.pictures, row.finder, row.zxing, row.zbar, row.either,
        row.either > 0 ? 100.0 * row.finder / row.either : 100.0, percentile(row.ms, 0.5), percentile(row.ms, 0.95),
        double(row.calls) / row.pictures, row.busy_finder, percentile(row.busy_ms, 0.5),
        double(row.busy_calls) / row.pictures);
    std::fflush(stdout);
}

// The max profile's sender for a 1080p window, with a payload whose first
// pass is 64 frames.
glint::codes::LightSender first_pass_sender() {
    const glint::codes::LightParams params = glint::codes::profile_params(glint::codes::SpeedProfile::Max, 1920, 940);
    std::size_t size = 1 << 20;
    for (int attempt = 0;; ++attempt) {
        Bytes payload(size);
        std::mt19937 random(5);
        for (auto& b : payload) b = static_cast<std::uint8_t>(random());
        auto sender = glint::codes::LightSender::create(payload, params, glint::codes::kScreenHeaderInterval).value();
        const auto frames = sender.first_pass_frames();
        if (frames == 64 || attempt == 12) return sender;
        size = size * 64 / frames + (frames > 64 ? 0 : 1);
    }
}

// The finder benchmark's camera, mild: a little perspective, slight blur,
// washed-out contrast, sensor noise, JPEG.
GreyImage tuned_camera_picture(const GreyImage& frame, std::uint32_t seed) {
    glint::testing::Shot shot;
    shot.width = 1920;
    shot.height = 1080;
    shot.scale = std::min(1080 * 0.92 / frame.height, 1920 * 0.92 / frame.width);
    shot.angle_degrees = 0.6;
    shot.keystone = 0.00002;
    shot.black = 50;
    shot.white = 200;
    shot.noise = 3;
    shot.blur = true;
    shot.seed = seed;
    return through_jpeg(glint::testing::photograph(frame, shot), 80);
}

// `--probe-pictures DIR tuned`: the first pass through the finder
// benchmark's camera instead of the screen camera.
bool tuned_camera = false;

// Frame f of the sender through the mild camera, one picture per frame.
GreyImage first_pass_picture(const glint::codes::LightSender& sender, std::uint64_t f) {
    const ScreenCamera mild = screen_camera_strengths()[0].camera;
    const glint::codes::FrameCodes frame = sender.frame_codes(f).value();
    if (tuned_camera) return tuned_camera_picture(grey_frame(frame.codes, frame.columns, frame.rows), f + 1);
    return through_jpeg(glint::testing::film_screen(on_screen(grey_frame(frame.codes, frame.columns, frame.rows)),
                                                    jittered(mild, static_cast<std::uint32_t>(f + 1))),
                        mild.jpeg_quality);
}

// Pushes each picture's codes to a receiver in order; the pictures used
// until the payload is complete, or 0.
struct Completion {
    std::uint64_t pictures = 0;
    int codes = 0;
};

template <typename Codes>
Completion complete_after(std::uint64_t limit, Codes codes_of) {
    glint::codes::LightReceiver receiver;
    Completion result;
    for (std::uint64_t f = 0; f < limit; ++f) {
        for (const Bytes& code : codes_of(f, receiver.grid_hint())) {
            ++result.codes;
            if (receiver.push(code).kind == glint::codes::PushOutcome::Kind::Complete) {
                result.pictures = f + 1;
                return result;
            }
        }
    }
    return result;
}

// The max profile through the mild camera, read as `glint decode` reads a
// folder (as recorded frames): the pictures until the payload is complete.
void run_first_pass() {
    const glint::codes::LightSender sender = first_pass_sender();
    const glint::codes::LightParams& params = sender.params();
    const Completion done =
        complete_after(sender.first_pass_frames() * 2, [&](std::uint64_t f, glint::codes::GridHint hint) {
            GreyImage picture = first_pass_picture(sender, f);
            picture.recorded = true;
            return glint::qr::find_codes(picture, static_cast<int>(hint.columns), static_cast<int>(hint.rows));
        });
    fmt::print(
        "max profile ({} × v{}, {} × {}) through the mild camera: complete after {} pictures of a first pass of {} "
        "({} codes read; 0: incomplete)\n",
        params.columns * params.rows, int{params.version}, int{params.columns}, int{params.rows}, done.pictures,
        sender.first_pass_frames(), done.codes);
}

// For a bisect over older finders: the first-pass pictures as PGM files
// with a list of "path columns rows", and the pictures until complete for
// a list of "path payload-hex..." lines that a finder read from them.
int write_probe_pictures(const std::filesystem::path& dir) {
    const glint::codes::LightSender sender = first_pass_sender();
    std::filesystem::create_directories(dir);
    FILE* list = std::fopen((dir / "list.txt").c_str(), "w");
    if (list == nullptr) return 1;
    for (std::uint64_t f = 0; f < sender.first_pass_frames() * 2; ++f) {
        const GreyImage picture = first_pass_picture(sender, f);
        const std::filesystem::path path = dir / fmt::format("picture-{:05}.pgm", f);
        FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) return 1;
        fmt::print(out, "P5\n{} {}\n255\n", picture.width, picture.height);
        std::fwrite(picture.pixels.data(), 1, picture.pixels.size(), out);
        std::fclose(out);
        fmt::print(list, "{} {} {}\n", path.string(), int{sender.params().columns}, int{sender.params().rows});
    }
    std::fclose(list);
    return 0;
}

int count_probe_results(const std::filesystem::path& results) {
    std::vector<std::vector<Bytes>> per_picture;
    FILE* in = std::fopen(results.c_str(), "r");
    if (in == nullptr) return 1;
    std::string line;
    for (int c = std::fgetc(in);; c = std::fgetc(in)) {
        if (c != '\n' && c != EOF) {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty()) {
            std::vector<Bytes> codes;
            std::size_t at = line.find(' ');
            while (at != std::string::npos) {
                const std::size_t end = line.find(' ', at + 1);
                const std::string hex =
                    line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
                Bytes code;
                for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
                    code.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
                }
                codes.push_back(std::move(code));
                at = end;
            }
            per_picture.push_back(std::move(codes));
        }
        line.clear();
        if (c == EOF) break;
    }
    std::fclose(in);
    const Completion done =
        complete_after(per_picture.size(), [&](std::uint64_t f, glint::codes::GridHint) { return per_picture[f]; });
    fmt::print("complete after {} pictures ({} codes read; 0: incomplete)\n", done.pictures, done.codes);
    return 0;
}

int film(std::string_view strength_name, const std::filesystem::path& in, const std::filesystem::path& out) {
    const auto all = screen_camera_strengths();
    const auto strength = std::ranges::find_if(all, [&](const Strength& s) { return s.name == strength_name; });
    if (strength == all.end()) return 2;
    std::vector<std::filesystem::path> frames;
    for (const auto& entry : std::filesystem::directory_iterator(in)) {
        if (entry.path().extension() == ".png") frames.push_back(entry.path());
    }
    std::ranges::sort(frames);
    std::filesystem::create_directories(out);
    std::uint32_t seed = 1;
    for (const auto& path : frames) {
        auto frame = glint::media::read_grey_picture(path);
        if (!frame) return 1;
        const ScreenCamera camera = jittered(strength->camera, seed++);
        const Bytes jpeg =
            glint::testing::grey_jpeg(glint::testing::film_screen(on_screen(*frame), camera), camera.jpeg_quality);
        FILE* f = std::fopen((out / path.filename().replace_extension(".jpg")).c_str(), "wb");
        if (f == nullptr) return 1;
        std::fwrite(jpeg.data(), 1, jpeg.size(), f);
        std::fclose(f);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a failed bench ends with its message
    std::string only_shape, only_strength;
    bool first_pass_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--film" && i + 3 < argc) return film(argv[i + 1], argv[i + 2], argv[i + 3]);
        if (arg == "--only" && i + 1 < argc) only_shape = argv[++i];
        if (arg == "--keep" && i + 1 < argc) keep_dir = argv[++i];
        if (arg == "--strength" && i + 1 < argc) only_strength = argv[++i];
        if (arg == "--first-pass") first_pass_only = true;
        if (arg == "--explain") explain = true;
        if (arg == "--probe-pictures" && i + 1 < argc) {
            tuned_camera = i + 2 < argc && std::string_view(argv[i + 2]) == "tuned";
            return write_probe_pictures(argv[i + 1]);
        }
        if (arg == "--count-probe" && i + 1 < argc) return count_probe_results(argv[i + 1]);
    }
    // The frames the sender shows in a 1080p window at each profile.
    std::vector<FrameShape> shapes;
    for (const auto& [name, profile] :
         {std::pair{"max", glint::codes::SpeedProfile::Max}, std::pair{"turbo", glint::codes::SpeedProfile::Turbo},
          std::pair{"balanced", glint::codes::SpeedProfile::Balanced},
          std::pair{"reliable", glint::codes::SpeedProfile::Reliable}}) {
        const glint::codes::LightParams p = glint::codes::profile_params(profile, 1920, 940);
        shapes.push_back({name, int{p.version}, int{p.columns}, int{p.rows}, p.level});
    }
    if (!first_pass_only) {
        fmt::print("camera model: 30 fps rolling shutter filming a {}×{} screen at {} code frames per second\n",
                   glint::testing::kScreenWidth, glint::testing::kScreenHeight, kSenderFps);
        for (const Strength& strength : screen_camera_strengths()) {
            if (!only_strength.empty() && only_strength != strength.name) continue;
            for (const FrameShape& shape : shapes) {
                if (only_shape.empty() || only_shape == shape.name) run(strength, shape);
            }
        }
    }
    // The first pass after the whole table, or alone with --first-pass.
    if (first_pass_only || (only_shape.empty() && only_strength.empty())) run_first_pass();
}
