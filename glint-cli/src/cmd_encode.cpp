// glint encode PATH... -o DIR: the frames a screen would show for a send,
// written as PNG images.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "encode_frames.hpp"
#include "glint/codes/frame_image.hpp"
#include "glint/codes/frame_prefetcher.hpp"
#include "glint/codes/light_receiver.hpp"
#include "glint/codes/light_sender.hpp"
#include "glint/codes/profiles.hpp"
#include "glint/media/picture_files.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack_path.hpp"
#include "glint/pack/pack_selection.hpp"
#include "outgoing.hpp"
#include "output_mode.hpp"
#include "plain_words.hpp"
#include "progress_line.hpp"

namespace glint::cli {
namespace {

// The declaration does not stop PATH and --as-is from being given together, nor require -o;
// encode_args enforces both.
const CommandDeclaration kEncode{
    .name = "encode",
    .summary = "write the frames of codes for a send as PNG images",
    .usage =
        "encode PATH... -o DIR [--profile NAME] [--area WIDTHxHEIGHT]\n"
        "             [--frames N] [--from-frame F]\n"
        "encode --as-is FILE -o DIR [options]",
    .about =
        "Packs the selection as `glint pack` does and writes the\n"
        "frames of codes a screen shows for it as DIR/frame-NNNNN.png, numbered by\n"
        "frame index, at 4 pixels per module.\n"
        "\n"
        "Prints the parameters, the number of source packets, the first-pass frame\n"
        "count and the estimated sending time, then a progress line on standard\n"
        "error while it writes. Existing files are never replaced.\n"
        "\n"
        "By default it writes enough frames for a camera that misses 1 frame in 10\n"
        "(the first pass and about a ninth more, plus a few); for a worse camera\n"
        "give more with --frames N, or write the next ones later with --from-frame.\n"
        "PATH - reads standard input (as `glint pack -` does).\n"
        "\n"
        "A single pack or password-protected payload (made by `glint pack` or\n"
        "`glint lock`) is sent as it is; --as-file packs it like any other file.\n"
        "--as-is FILE takes FILE's bytes unchanged and accepts only those two.\n",
    .options = {{.name = "--output",
                 .short_name = "-o",
                 .value = "DIR",
                 .help = "the folder for the frames",
                 .completion = Completion::Folders},
                {.name = "--profile",
                 .value = "NAME",
                 .help = "reliable (default), balanced, turbo, max or custom\n"
                         "(custom: version 10, 1 x 1, 10 frames per second)",
                 .completion = Completion::Choices,
                 .choices = {"reliable", "balanced", "turbo", "max", "custom"}},
                {.name = "--area",
                 .value = "WxH",
                 .help = "the window's content area in pixels (default 1920x1080);\n"
                         "140 are taken off the height for the texts"},
                {.name = "--frames", .value = "N", .help = "frames to write (default: enough to lose 1 in 10)"},
                {.name = "--from-frame", .value = "F", .help = "first frame index to write (default 0)"},
                {.name = "--as-is",
                 .value = "FILE",
                 .help = "send FILE's bytes unchanged (a pack or protected payload)",
                 .completion = Completion::Files},
                {.name = "--as-file", .help = "pack a pack or protected payload like any other file"}},
    .operands = {{.name = "PATH", .help = "file or folder", .most = kAnyNumber}}};

// Frame indices far beyond any real send; keeps F + N from wrapping.
constexpr std::uint64_t kLargestFrameIndex = std::uint64_t{1} << 48;

// The defaults match the help text: the reliable profile and a 1920x1080 area. frames stays unset
// so that run_encode can derive it from the first pass.
struct EncodeArgs {
    std::vector<std::filesystem::path> paths;
    std::filesystem::path as_is;
    bool as_file = false;
    std::filesystem::path output;
    std::string profile = "reliable";
    std::uint32_t width = 1920;
    std::uint32_t height = 1080;
    std::optional<std::uint64_t> frames;
    std::uint64_t from_frame = 0;
};

// Only text that is wholly a number is accepted. "12x", an empty string, " 12", "-1" for an
// unsigned type, or a value outside Number's range all give nullopt.
template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::expected<EncodeArgs, Failure> encode_args(const Arguments& args) {
    EncodeArgs parsed{.as_file = args.has("--as-file"), .profile = args.value("--profile").value_or("reliable")};
    for (const std::string& path : args.operands()) parsed.paths.emplace_back(path);
    if (auto output = args.value("--output")) parsed.output = *output;
    if (auto as_is = args.value("--as-is")) parsed.as_is = *as_is;
    if (auto given = args.value("--area")) {
        std::string_view area = *given;
        // The first x or X splits the text. "1280x720" gives 1280 and 720, while "1280x720x1"
        // fails because "720x1" is not a whole number.
        auto cross = area.find_first_of("xX");
        auto width = cross == area.npos ? std::nullopt : parse_number<std::uint32_t>(area.substr(0, cross));
        auto height = cross == area.npos ? std::nullopt : parse_number<std::uint32_t>(area.substr(cross + 1));
        if (!width || !height || *width == 0 || *height == 0 || *width > 65535 || *height > 65535) {
            return std::unexpected(fmt::format("encode: bad area '{}' (want WIDTHxHEIGHT)", area));
        }
        parsed.width = *width;
        parsed.height = *height;
    }
    if (auto given = args.value("--frames")) {
        parsed.frames = parse_number<std::uint64_t>(*given);
        // Capping both N and F at 2^48 keeps from_frame + frames below 2^49, so the loop bound in
        // run_encode cannot wrap.
        if (!parsed.frames || *parsed.frames == 0 || *parsed.frames > kLargestFrameIndex) {
            return std::unexpected(fmt::format("encode: bad frame count '{}' (want 1 or more)", *given));
        }
    }
    if (auto given = args.value("--from-frame")) {
        auto from = parse_number<std::uint64_t>(*given);
        if (!from || *from > kLargestFrameIndex)
            return std::unexpected(fmt::format("encode: bad frame index '{}'", *given));
        parsed.from_frame = *from;
    }
    // The values are checked first, so a bad --area or --frames is reported even when -o is also
    // missing.
    if (parsed.output.empty()) return std::unexpected("encode: need -o DIR (see glint encode --help)");
    // Exactly one must be given; both empty or both set is refused.
    if (parsed.as_is.empty() == parsed.paths.empty()) {
        return std::unexpected("encode: need PATH... or --as-is FILE (one of them)");
    }
    return parsed;
}

std::expected<Bytes, Failure> payload_of(const EncodeArgs& args) {
    OutgoingRequest request{.paths = args.paths, .as_file = args.as_file};
    if (!args.as_is.empty()) request.as_is = args.as_is;
    auto outgoing = outgoing_payload(request);
    if (!outgoing) return std::unexpected(outgoing.error());
    return std::move(outgoing->bytes);
}

// The parameters the code display picks for this area: the whole width, the
// height less the texts' 140.
codes::LightParams params_for(const EncodeArgs& args) {
    // The custom profile ignores --area and uses the default custom settings.
    if (codes::is_custom_speed(args.profile)) return codes::custom_params(codes::CustomLightSettings{});
    codes::PixelArea area = codes::code_area_pixels(args.width, args.height, 1.0);
    return codes::profile_params(args.profile, area.width, area.height);
}

void print_summary(const codes::LightSender& sender, const EncodeArgs& args, std::uint64_t frames) {
    const codes::LightParams& p = sender.params();
    fmt::print("profile: {}\n", args.profile);
    fmt::print("parameters: v{}-{}, {} x {} codes, {} frames per second\n", p.version, qr::ecc_letter(p.level),
               p.columns, p.rows, p.fps);
    fmt::print("payload: {} bytes\n", sender.payload_len());
    fmt::print("symbol size: {} bytes\n", sender.symbol_size());
    fmt::print("source packets: {}\n", sender.source_packet_count());
    fmt::print("first pass: {} frames\n", sender.first_pass_frames());
    fmt::print("estimated time: {:.1f} s\n", codes::estimate_send_seconds(sender.payload_len(), p));
    // The last index is from_frame + frames - 1. For example, --from-frame 100 --frames 50 writes
    // frames 100 to 149.
    fmt::print("writing: frames {} to {} in {}\n", args.from_frame, args.from_frame + frames - 1, args.output.string());
}

// "frame 120 of 1043 (11%)  35.2 frames/s  about 26 s left"
std::string progress_text(std::uint64_t written, std::uint64_t frames, std::chrono::steady_clock::time_point start) {
    // The rate and the time left appear only once time has passed and a frame has been written.
    // For example, 120 frames in 3.4 s is 35.3 frames/s, so 923 left would take about 26 s.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = seconds > 0 ? static_cast<double>(written) / seconds : 0;
    std::string text = fmt::format("frame {} of {} ({:.0f}%)", written, frames,
                                   100.0 * static_cast<double>(written) / static_cast<double>(frames));
    if (rate > 0) text += fmt::format("  {:.1f} frames/s", rate);
    if (rate > 0 && written < frames) {
        text += fmt::format("  about {:.0f} s left", static_cast<double>(frames - written) / rate);
    }
    return text;
}

int run_encode(const Arguments& args) {
    auto parsed = encode_args(args);
    if (!parsed) return fail_usage(parsed.error());
    auto payload = payload_of(*parsed);
    if (!payload) return fail_with(payload.error());
    // The size cap is checked before the sender is created, with a message that names both sizes.
    if (payload->size() > codes::kLargestLightPayload) {
        return fail_with(CoreError::payload_exceeds_cap(payload->size(), codes::kLargestLightPayload).message());
    }
    auto sender = codes::LightSender::create(*payload, params_for(*parsed), codes::kScreenHeaderInterval);
    if (!sender) return fail_with(sender.error());

    // An explicit --frames takes priority; otherwise the count is derived from the sender's first
    // pass.
    const std::uint64_t frames = parsed->frames.value_or(default_encode_frames(sender->first_pass_frames()));
    if (!output_mode().quiet) print_summary(*sender, *parsed, frames);

    std::error_code error;
    // Succeeds when DIR already exists. Frame files already inside are refused one at a time by
    // write_new_file.
    std::filesystem::create_directories(parsed->output, error);
    if (error) return fail_with(fmt::format("{}: {}", parsed->output.string(), error.message()));

    // Frames are made ahead on a worker while this thread writes files.
    codes::FramePrefetcher prefetcher(*sender, parsed->from_frame, codes::kScreenPixelsPerModule, 2);
    ProgressLine progress;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t frame = parsed->from_frame; frame < parsed->from_frame + frames; ++frame) {
        const std::uint64_t written = frame - parsed->from_frame;
        // The count shown is the number of frames written before this one, so the first show reads
        // 0.
        if (progress.due()) progress.show(progress_text(written, frames, start));
        codes::PreparedFrame prepared = prefetcher.take(frame);
        // A frame that could not be made stops the run, and the files already written are kept.
        if (prepared.error) return fail_with(prepared.error->message());
        auto png = media::grey_png_of(prepared.image);
        if (!png) return fail_with(png.error());
        // Files are named by frame index, not by count: --from-frame 7 starts at frame-00007.png.
        // Indices beyond five digits simply make longer names.
        auto path = parsed->output / fmt::format("frame-{:05}.png", frame);
        // This written shadows the progress count. A failed write finishes the progress line
        // before its message is printed.
        if (auto written = write_new_file(path, *png); !written) {
            progress.finish();
            return fail_with(written.error());
        }
    }
    // Forced, so the final line shows every frame written at the final rate.
    progress.show(progress_text(frames, frames, start), true);
    progress.finish();
    return 0;
}

RegisterCommand reg{kEncode, run_encode};

}  // namespace
}  // namespace glint::cli
