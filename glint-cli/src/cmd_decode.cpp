// glint decode INPUT... [-o OUT] [--as-is]: receives a payload from pictures
// or videos of codes, as the receive screen does from the camera.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "delivery_report.hpp"
#include "encode_frames.hpp"
#include "glint/app/deliver.hpp"
#include "glint/app/terminal_text.hpp"
#include "glint/base/descriptor.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/codes/first_pass.hpp"
#include "glint/codes/light_receiver.hpp"
#include "glint/codes/transfer_rate.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/media/frame_source.hpp"
#include "glint/media/receive_loop.hpp"
#include "glint/pack/pack.hpp"
#include "glint/paper/paper_layout.hpp"
#include "glint/wifi/ticket.hpp"
#include "output_mode.hpp"
#include "plain_words.hpp"
#include "progress_line.hpp"
#include "shell_words.hpp"

namespace glint::cli {
namespace {

// The declaration supplies the usage, help, completion and manual text. INPUT accepts any number
// of operands, so the need for at least one is enforced by decode_options, not here.
const CommandDeclaration kDecode{
    .name = "decode",
    .summary = "receive a payload from pictures or videos of codes",
    .usage = "decode INPUT... [-o OUT] [--as-is]",
    .about =
        "Reads the codes in pictures or videos of a code screen or paper page and\n"
        "rebuilds the payload. INPUT is a PNG or JPEG picture, a folder of pictures\n"
        "(read in name order) or a video file. A progress line goes to standard error.\n"
        "\n"
        "When the payload is complete, one file is saved as that file, several files\n"
        "or a folder as a folder named after the item, a text is printed (or written\n"
        "to OUT), and a password-protected payload is saved as a file to open with\n"
        "glint unlock; --as-is writes the received bytes exactly as they came. They go\n"
        "to the current folder, or to OUT: into it when it is a folder, else as OUT\n"
        "itself, which must not exist. OUT is checked before the first frame is read.\n"
        "Nothing that exists is ever replaced. Exits with status 1 if the input ends\n"
        "before the payload is complete, saying how many packets are missing and\n"
        "what would help.\n",
    .options = {{.name = "--output",
                 .short_name = "-o",
                 .value = "OUT",
                 .help = "where to keep the payload",
                 .completion = Completion::Files},
                {.name = "--as-is", .help = "keep the received bytes unchanged"}},
    .operands = {{.name = "INPUT", .help = "picture, folder or video", .most = kAnyNumber}},
    .reports_json = true};

// Filled only by decode_options. When it succeeds there is at least one input, an output whenever
// as_is is set, and the output is never "-".
struct DecodeOptions {
    std::vector<std::filesystem::path> inputs;
    std::optional<std::filesystem::path> output;
    bool as_is = false;
};

using media::ReceiveTally;

// "42%  412 of 530 packets  36.1 KB/s  11.8 frames/s"
std::string progress_text(const codes::LightReceiver& receiver, const ReceiveTally& tally,
                          std::chrono::steady_clock::time_point start) {
    // The elapsed time is held at one millisecond or more, so the rates below never divide by zero
    // on the first show.
    const double seconds =
        std::max(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.001);
    const auto& header = receiver.header();
    // Until the header has been read the packet total is unknown and is shown as "?".
    const std::string k = header ? fmt::format("{}", header->k) : std::string("?");
    // Worked example: after 10 s, 369,664 counted bytes give 36.1 KB/s, and 118 frames give 11.8
    // frames/s.
    return fmt::format("{:3.0f}%  {} of {} packets  {:.1f} KB/s  {:.1f} frames/s", receiver.progress() * 100,
                       receiver.seen_count(), k, receiver.counters().bytes / seconds / 1024.0, tally.frames / seconds);
}

// Both fields can be set, because frames already in flight can still complete the payload after a
// read error. If neither is set, the input ended cleanly without a complete payload.
struct ReceiveResult {
    std::shared_ptr<const Bytes> payload;
    std::optional<Failure> failure;  // the input could not be read
};

// Frames are searched on the loop's workers while this thread reads the
// next ones; packets reach the receiver in frame order. Wi-Fi tickets are
// shown as they are read.
ReceiveResult receive(media::FrameSource& source, media::ReceiveLoop& loop, std::size_t most_in_flight) {
    const auto start = std::chrono::steady_clock::now();
    ProgressLine progress;
    bool input_done = false;
    ReceiveResult result;
    while (true) {
        // Tops the loop up to most_in_flight frames. A read error or the end of input stops
        // further reading, but frames already submitted are still taken below.
        while (!input_done && loop.in_flight() < most_in_flight) {
            auto frame = source.next();
            // Each step yields one of three things: an error, an empty value at the end of input,
            // or a frame that is moved into the loop.
            if (!frame) {
                result.failure = failure_of(frame.error());
                input_done = true;
            } else if (!*frame) {
                input_done = true;
            } else {
                loop.submit(std::move(**frame));
            }
        }
        // Once input is done and nothing is left in flight, the receive ends without a payload.
        if (loop.in_flight() == 0) break;
        const media::FrameOutcome found = loop.take_next_frame();
        for (const wifi::Ticket& ticket : found.new_tickets) {
            // The progress line is finished before each ticket, so the ticket's message starts on
            // a line of its own.
            progress.finish();
            if (output_mode().json) {
                print_json_line({{"result", "wifi-ticket"},
                                 {"name", ticket.name},
                                 {"address", ticket.ip},
                                 {"port", ticket.port},
                                 {"pin", ticket.pin}});
            } else {
                // Only the terminal text makes the name terminal-safe; the JSON line carries it as
                // read.
                fmt::print(stderr, "Wi-Fi ticket: {} at {} port {}, PIN {}\n", app::terminal_safe_line(ticket.name),
                           ticket.ip, ticket.port, ticket.pin);
            }
        }
        // A completed payload ends the loop at once, even if frames are still in flight or input
        // is unread.
        if (found.completed) {
            result.payload = loop.payload();
            break;
        }
        if (progress.due()) progress.show(progress_text(loop.receiver(), loop.tally(), start));
    }
    // Forced, so the final figures are shown whether or not a show was due.
    progress.show(progress_text(loop.receiver(), loop.tally(), start), true);
    progress.finish();
    return result;
}

// For a paper page, how many of its codes were read, so that the user
// knows whether a better scan would help.
void report_page(const codes::LightReceiver& receiver, const ReceiveTally& tally) {
    // Only a header whose layout is a paper page gets this report; a screen send returns without
    // printing.
    const auto& header = receiver.header();
    if (!header) return;
    const auto page = paper::paper_page_codes(*header);
    if (!page) return;
    // Ids below page->packets are the page's data codes. For example, with 48 data packets, ids 0
    // to 47 count and anything from 48 up does not.
    const auto read = std::ranges::count_if(tally.packet_ids, [&](std::uint32_t id) { return id < page->packets; });
    if (output_mode().quiet) return;
    fmt::print(stderr, "Paper page of {} codes: read {} of its {} data codes ({} needed){}.\n", page->codes, read,
               page->packets, page->source, tally.header_read ? " and its header" : ", not its header");
}

// plural(1, "code", "codes") gives "1 code"; both 0 and 2 take the plural form.
std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

// How far an incomplete receive got and what would finish it, without the
// receiver's own terms.
int report_incomplete(const codes::LightReceiver& receiver, const ReceiveTally& tally) {
    // Without a header there is no packet count. The message therefore depends on how far reading
    // got: packets accepted, codes seen but none accepted, or no codes at all.
    const auto& header = receiver.header();
    if (!header) {
        const std::string pictures = plural(tally.frames, "picture or frame", "pictures or frames");
        if (receiver.counters().accepted > 0) {
            fail_with(Failure(
                fmt::format("the input ended before the payload was complete: read {} but not the code that "
                            "says how many are needed (it is shown every {} frames)",
                            plural(receiver.counters().accepted, "packet", "packets"), codes::kScreenHeaderInterval),
                kExitIncomplete));
            fmt::print(stderr,
                       "glint: more frames of the same send help: film the screen for longer, or add the "
                       "pictures left out\n");
        } else if (tally.codes > 0) {
            fail_with(fmt::format("found {} in {}, none of them from a Glintpost send",
                                  plural(tally.codes, "code", "codes"), pictures));
        } else {
            fail_with(fmt::format("found no codes in {}: each picture must show the codes whole and sharp", pictures));
        }
        // Every branch without a header returns kExitIncomplete, whatever fail_with itself
        // returned.
        return kExitIncomplete;
    }
    const std::uint64_t needed = header->k;
    // seen_count can exceed k. Capping it keeps read at or below needed, so needed - read cannot
    // wrap.
    const std::uint64_t read = std::min<std::uint64_t>(receiver.seen_count(), needed);
    // The fountain code may need a packet or two beyond the count.
    const std::uint64_t missing = std::max<std::uint64_t>(needed - read, 1);
    const nlohmann::ordered_json counts{{"packets_read", read}, {"packets_needed", needed}};
    // A paper page cannot be filmed for longer, so it gets advice to rescan rather than a frame
    // estimate.
    if (paper::paper_page_codes(*header)) {
        report_failure(fmt::format("the input ended before the payload was complete: read {} of the {} packets needed",
                                   read, needed),
                       kExitIncomplete, counts);
        fmt::print(stderr, "glint: scan the page again, flat and evenly lit, so that every code shows whole\n");
        return kExitIncomplete;
    }
    // A frame holds n slots, one of which carries the header every h frames.
    const std::uint64_t n = header->params.codes_per_frame();
    const std::uint64_t h = codes::kScreenHeaderInterval;
    // Each run of h frames carries n*h - 1 packets, so this is the ceiling of missing*h / (n*h -
    // 1). With n 4 and h 10 that is 39 packets per 10 frames, and 100 missing gives (1000 + 38) /
    // 39 = 26 frames. The max keeps the divisor at least 1.
    const std::uint64_t frames = (missing * h + (n * h - 1) - 1) / std::max<std::uint64_t>(n * h - 1, 1);
    report_failure(
        fmt::format("the input ended before the payload was complete: read {} of the {} packets needed "
                    "({} missing, about {} more {} of {})",
                    read, needed, missing, frames, frames == 1 ? "frame" : "frames", plural(n, "code", "codes")),
        kExitIncomplete, counts);
    fmt::print(stderr,
               "glint: more frames of the same send help: film the screen for longer, or add the pictures left out; "
               "`glint encode ... --from-frame {}` writes frames that a default `glint encode` did not\n",
               default_encode_frames(codes::first_pass_frames_of(*header, codes::kScreenHeaderInterval)));
    return kExitIncomplete;
}

// Every refusal here is a usage error, returned before any input is opened.
std::expected<DecodeOptions, Failure> decode_options(const Arguments& args) {
    DecodeOptions options{.as_is = args.has("--as-is")};
    for (const std::string& input : args.operands()) options.inputs.emplace_back(input);
    if (auto output = args.value("--output")) options.output = *output;
    if (options.inputs.empty()) return std::unexpected("decode: need at least one INPUT (see glint decode --help)");
    if (options.as_is && !options.output) return std::unexpected("decode: --as-is needs -o OUT");
    // A received item can be a folder: it has no place on standard output.
    if (options.output && options.output->native() == "-") {
        return std::unexpected("decode: -o needs a file or folder, not '-'");
    }
    return options;
}

// A pack or a protected payload named as an input was received already:
// the words say which command opens it.
std::optional<std::string> already_received(const std::filesystem::path& input) {
    // Opened non-blocking, so a named pipe cannot stall the open. Anything other than a regular
    // file is passed over and left to the frame source.
    Descriptor file(::open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    std::array<std::uint8_t, lock::kEnvelopeMinSize> head{};
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // At most kEnvelopeMinSize bytes are read from offset 0. A shorter file is judged on what it
    // has, and an empty or unreadable one is passed over.
    const ssize_t got = ::pread(file.get(), head.data(), head.size(), 0);
    if (got <= 0) return std::nullopt;
    const ByteView start(head.data(), static_cast<std::size_t>(got));
    // The plain name is for the sentence, and the shell-quoted form is for the command the user is
    // told to run.
    const std::string name = app::terminal_safe_line(input.string());
    const std::string quoted = app::terminal_safe_line(shell_quoted(input.string()));
    // A pack is checked for before a protected payload.
    if (pack::looks_like_pack(start)) {
        return fmt::format("{} is a pack, not pictures or a video of codes: unpack it with: glint unpack {} DIR", name,
                           quoted);
    }
    if (lock::is_protected(start)) {
        return fmt::format(
            "{} is a password-protected payload, not pictures or a video of codes: open it with: glint unlock {} -o "
            "PACK",
            name, quoted);
    }
    return std::nullopt;
}

int run_decode(const Arguments& args) {
    auto options = decode_options(args);
    if (!options) return fail_usage(options.error());
    // A stream ("-", a pipe) is kept in a private file first: a picture's
    // first bytes are read to tell its kind, then the whole of it.
    std::vector<SpoolFile> spooled;
    for (std::filesystem::path& input : options->inputs) {
        if (!is_stream(input)) continue;
        auto file = open_file_for_reading(input);
        if (!file) return fail_with(file.error());
        // From here the input is named by a /proc/self/fd path to the spooled file, so later steps
        // open it like any named file. The spooled vector keeps each SpoolFile, and with it the
        // descriptor, alive until run_decode returns.
        input = fmt::format("/proc/self/fd/{}", file->fd());
        spooled.push_back(std::move(*file));
    }
    for (const std::filesystem::path& input : options->inputs) {
        // Every input is checked before any frame is read, so a wrong input fails at once.
        if (auto words = already_received(input)) return fail_with(*words);
    }

    app::DeliverOptions where{
        .output = options->output, .as_is = options->as_is, .here = std::filesystem::current_path()};
    // Before the first frame is read: a scan is never spent on an output that would refuse it.
    if (auto usable = app::settle_output(where); !usable) return report_output_refusal(usable.error());

    media::FrameSource source(options->inputs, [](const std::string& reason) {
        fmt::print(stderr, "glint: skipping {}\n", app::terminal_safe_line(reason));
    });
    // Two search workers; a few frames read ahead keep them busy.
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 2u);
    media::ReceiveLoop loop(workers);
    // Two frames beyond the worker count may be in flight at once.
    const ReceiveResult result = receive(source, loop, workers + 2);
    // The paper-page report comes before any failure message, complete or not.
    report_page(loop.receiver(), loop.tally());
    // A payload outranks a read error: the error is reported only when nothing completed. A clean
    // end without a payload goes to report_incomplete.
    if (result.failure && !result.payload) return fail_with(*result.failure);
    if (!result.payload) return report_incomplete(loop.receiver(), loop.tally());

    return report_delivery(app::deliver(*result.payload, where), where.output);
}

RegisterCommand reg{kDecode, run_decode};

}  // namespace
}  // namespace glint::cli
