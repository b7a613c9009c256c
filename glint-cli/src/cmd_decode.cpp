// glint decode INPUT... [-o OUT] [--as-is]: receives a payload from pictures
// or videos of codes, as the receive screen does from the camera.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "command.hpp"
#include "delivery_report.hpp"
#include "glint/app/deliver.hpp"
#include "glint/app/terminal_text.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/codes/light_receiver.hpp"
#include "glint/media/frame_source.hpp"
#include "glint/media/receive_loop.hpp"
#include "glint/paper/paper_layout.hpp"
#include "glint/wifi/ticket.hpp"

namespace glint::cli {
namespace {

constexpr const char* kDecodeHelp =
    "Usage: glint decode INPUT... [-o OUT] [--as-is]\n\n"
    "Reads the codes in pictures or videos of a code screen or paper page and\n"
    "rebuilds the payload. INPUT is a PNG or JPEG picture, a folder of pictures\n"
    "(read in name order) or a video file. A progress line goes to standard error.\n\n"
    "When the payload is complete:\n"
    "  --as-is   write the received bytes to OUT exactly as they came\n"
    "  otherwise a pack of files is unpacked into the folder OUT (default: a new\n"
    "  folder named after the item in the current folder), a text is printed, and\n"
    "  a password-protected payload is saved as a file to open with glint unlock.\n"
    "Nothing that exists is ever replaced. Exits with status 1 if the input ends\n"
    "before the payload is complete.\n";

struct DecodeOptions {
    std::vector<std::filesystem::path> inputs;
    std::optional<std::filesystem::path> output;
    bool as_is = false;
};

using media::ReceiveTally;

bool stream_is_terminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

// On a terminal the line is redrawn in place four times a second; into a
// file or pipe a new line is written every two seconds.
class ProgressLine {
public:
    explicit ProgressLine(std::chrono::steady_clock::time_point start)
        : start_(start), last_(start), in_place_(stream_is_terminal(stderr)) {}

    void update(const codes::LightReceiver& receiver, const ReceiveTally& tally, bool force) {
        const auto now = std::chrono::steady_clock::now();
        const auto interval = in_place_ ? std::chrono::milliseconds(250) : std::chrono::milliseconds(2000);
        if (!force && now - last_ < interval) return;
        last_ = now;
        const double seconds = std::max(std::chrono::duration<double>(now - start_).count(), 0.001);
        const auto& header = receiver.header();
        const std::string k = header ? fmt::format("{}", header->k) : std::string("?");
        fmt::print(stderr, "{}{:3.0f}%  {} of {} pieces  {:.1f} KB/s  {:.1f} frames/s{}", in_place_ ? "\r" : "",
                   receiver.progress() * 100, receiver.seen_count(), k, receiver.counters().bytes / seconds / 1024.0,
                   tally.frames / seconds, in_place_ ? "   " : "\n");
        shown_ = in_place_;
    }

    void finish() {
        if (shown_) fmt::print(stderr, "\n");
        shown_ = false;
    }

private:
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
    bool in_place_;
    bool shown_ = false;
};

struct ReceiveResult {
    std::shared_ptr<const Bytes> payload;
    std::optional<std::string> failure;  // the input could not be read
};

// Frames are searched on the loop's workers while this thread reads the
// next ones; packets reach the receiver in frame order. Wi-Fi tickets are
// shown as they are read.
ReceiveResult receive(media::FrameSource& source, media::ReceiveLoop& loop, std::size_t most_in_flight) {
    ProgressLine progress(std::chrono::steady_clock::now());
    bool input_done = false;
    ReceiveResult result;
    while (true) {
        while (!input_done && loop.in_flight() < most_in_flight) {
            auto frame = source.next();
            if (!frame) {
                result.failure = frame.error();
                input_done = true;
            } else if (!*frame) {
                input_done = true;
            } else {
                loop.submit(std::move(**frame));
            }
        }
        if (loop.in_flight() == 0) break;
        const media::FrameOutcome found = loop.take_next_frame();
        for (const wifi::Ticket& ticket : found.new_tickets) {
            fmt::print(stderr, "\nWi-Fi ticket: {} at {} port {}, PIN {}\n", app::terminal_safe(ticket.name), ticket.ip,
                       ticket.port, ticket.pin);
        }
        if (found.completed) {
            result.payload = loop.payload();
            break;
        }
        progress.update(loop.receiver(), loop.tally(), false);
    }
    progress.update(loop.receiver(), loop.tally(), true);
    progress.finish();
    return result;
}

// For a paper page, how many of its codes were read, so that the user
// knows whether a better scan would help.
void report_page(const codes::LightReceiver& receiver, const ReceiveTally& tally) {
    const auto& header = receiver.header();
    if (!header) return;
    const auto page = paper::paper_page_codes(*header);
    if (!page) return;
    const auto read = std::ranges::count_if(tally.packet_ids, [&](std::uint32_t id) { return id < page->packets; });
    fmt::print(stderr, "Paper page of {} codes: read {} of its {} data codes ({} needed){}.\n", page->codes, read,
               page->packets, page->source, tally.header_read ? " and its header" : ", not its header");
}

int report_incomplete(const codes::LightReceiver& receiver, const ReceiveTally& tally) {
    std::string how_far;
    if (const auto& header = receiver.header()) {
        how_far = fmt::format("{:.0f}%, {} of {} pieces", receiver.progress() * 100, receiver.seen_count(), header->k);
    } else if (receiver.seen_count() == 0 && receiver.counters().accepted == 0) {
        how_far = fmt::format("no packet read in {} frames ({} codes, {} foreign)", tally.frames, tally.codes,
                              tally.foreign);
    } else {
        how_far = fmt::format("{} packets but no header yet", receiver.counters().accepted);
    }
    std::string message = fmt::format("input ended before the payload was complete: {}", how_far);
    if (tally.last_error) message += fmt::format(" (last refused packet: {})", *tally.last_error);
    return fail_with(message);
}

std::optional<DecodeOptions> parse_options(std::span<const std::string> args, std::string& problem) {
    DecodeOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "-o" || args[i] == "--output") && i + 1 < args.size()) {
            options.output = args[++i];
        } else if (args[i] == "--as-is") {
            options.as_is = true;
        } else if (args[i] == "--") {
            for (++i; i < args.size(); ++i) options.inputs.emplace_back(args[i]);
        } else if (!args[i].starts_with("-")) {
            options.inputs.emplace_back(args[i]);
        } else {
            problem = fmt::format("decode: unexpected argument '{}' (see glint decode --help)", args[i]);
            return std::nullopt;
        }
    }
    if (options.inputs.empty()) problem = "decode: need at least one INPUT (see glint decode --help)";
    if (options.as_is && !options.output) problem = "decode: --as-is needs -o OUT";
    if (!problem.empty()) return std::nullopt;
    return options;
}

int run_decode(std::span<const std::string> args) {
    if (wants_help(args)) {
        fmt::print("{}", kDecodeHelp);
        return 0;
    }
    std::string problem;
    const auto options = parse_options(args, problem);
    if (!options) return fail_usage(problem);

    media::FrameSource source(options->inputs,
                              [](const std::string& reason) { fmt::print(stderr, "glint: skipping {}\n", reason); });
    // Two search workers; a few frames read ahead keep them busy.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 2u);
    media::ReceiveLoop loop(workers);
    const ReceiveResult result = receive(source, loop, workers + 2);
    report_page(loop.receiver(), loop.tally());
    if (result.failure && !result.payload) return fail_with(*result.failure);
    if (!result.payload) return report_incomplete(loop.receiver(), loop.tally());

    return report_delivery(app::deliver(
        *result.payload, {.output = options->output, .as_is = options->as_is, .here = std::filesystem::current_path()}));
}

RegisterCommand reg{"decode", "receive a payload from pictures or videos of codes", run_decode};

}  // namespace
}  // namespace glint::cli
