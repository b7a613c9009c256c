// glint pack PATH... -o OUT, or glint pack --text -o OUT: makes a pack.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "glint/app/terminal_text.hpp"
#include "glint/base/descriptor.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/pack/file_read.hpp"
#include "glint/pack/fingerprint.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/naming.hpp"
#include "glint/pack/pack_file_writer.hpp"
#include "glint/pack/pack_path.hpp"
#include "glint/pack/pack_selection.hpp"
#include "glint/pack/text_kind.hpp"
#include "outgoing.hpp"
#include "output_mode.hpp"
#include "packed_warnings.hpp"
#include "plain_words.hpp"
#include "shell_words.hpp"
#include "typed_paths.hpp"

namespace glint::cli {
namespace {

const CommandDeclaration kPack{
    .name = "pack",
    .summary = "pack files, a folder or a text",
    .usage =
        "pack PATH... -o OUT [--exclude PATTERN]... [--verbose]\n"
        "pack --text -o OUT\n"
        "pack - -o OUT",
    .about =
        "Packs one file, several files or one folder into OUT, leaving out .git,\n"
        "Thumbs.db, node_modules and the links inside a folder. --exclude leaves out\n"
        "what matches a shell pattern, as tar and rsync do ('*.bin', 'build/',\n"
        "'docs/*.tmp'; quote it): a pattern without '/' is matched against each name at\n"
        "any depth, one with '/' against the path inside the folder ('/' first: from\n"
        "its top), and a '/' at the end matches folders only. It applies inside a\n"
        "folder and among several files; one file named alone is always packed.\n"
        "What is left out is counted by reason; --verbose (-v) names each one. A\n"
        "pattern that matched nothing and a pack without files are warned about.\n"
        "A name a pack cannot hold is changed and warned about: \":\" and \"\\\" become\n"
        "\"_\", bytes that are not UTF-8 become U+FFFD, a repeated name gets a number.\n"
        "A file or folder that cannot be read is left out and named, and the pack\n"
        "is written without it; the command then fails (exit status 1), as tar does.\n"
        "With --text, packs standard input\n"
        "as a text: a list of links, Markdown or plain text; `-` packs standard input\n"
        "as a text when it is one, else as a file named stdin. A link named on the\n"
        "command line is followed.\n"
        "Prints the title, counts, sizes and fingerprint. OUT must not exist yet,\n"
        "or be a folder (one ending in '/' is made): the pack then goes inside it,\n"
        "named after what is packed;\n"
        "-o - writes the pack to standard output (the summary then goes to standard error).\n"
        "--json gives the summary as one JSON object: result \"packed\", title, kind,\n"
        "files, skipped, size, packed, codec, fingerprint, left_out (each path,\n"
        "reason and pattern), renamed (each path and the name it is packed as),\n"
        "warnings and written.\n",
    .options =
        {{.name = "--output",
          .short_name = "-o",
          .value = "OUT",
          .help = "the pack to write ('-': standard output)",
          .completion = Completion::Files},
         {.name = "--exclude", .value = "PATTERN", .help = "leave out what matches a shell pattern", .repeats = true},
         {.name = "--text", .help = "pack standard input as a text"},
         {.name = "--verbose", .short_name = "-v", .help = "name everything left out"}},
    .operands = {{.name = "PATH", .help = "file or folder", .most = kAnyNumber}},
    .reports_json = true};

// Holds the parsed command line; paths keep the order of the operands.
struct PackArgs {
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> excludes;
    std::string output;
    bool text = false;
    bool verbose = false;
};

std::expected<PackArgs, Failure> pack_args(const Arguments& args) {
    PackArgs parsed{.excludes = args.values("--exclude"),
                    .output = args.value("--output").value_or(""),
                    .text = args.has("--text"),
                    .verbose = args.has("--verbose")};
    for (const std::string& path : args.operands()) parsed.paths.emplace_back(path);
    // The three checks give a usage error unless there is an -o OUT and exactly one of --text or
    // at least one PATH.
    if (parsed.output.empty()) return std::unexpected("pack: need -o OUT (see glint pack --help)");
    if (parsed.text && !parsed.paths.empty()) return std::unexpected("pack: --text takes no PATH");
    if (!parsed.text && parsed.paths.empty()) return std::unexpected("pack: need PATH... or --text");
    return parsed;
}

// What was packed and the length of the pack written.
struct WrittenPack {
    pack::PackedSelection packed;
    std::uint64_t length = 0;
};

// Streams the pack into a spool file, then copies it to standard output.
std::expected<WrittenPack, Failure> pack_to_standard_output(const pack::Selection& selection) {
    const std::filesystem::path spool_folder = default_spool_folder();
    // The pack is first written into a spool file, which gives the pack writer a real file
    // descriptor and gives the pack's length from the spool's size.
    auto spool = SpoolFile::create(spool_folder);
    if (!spool) return std::unexpected(file_error_text(spool_folder, spool.error()));
    auto packed = pack::pack_selection(selection, pack::pack_into_file(spool->fd(), spool_folder));
    if (!packed) return std::unexpected(failure_of(packed.error()));
    const auto length = spool->size();
    if (!length) return std::unexpected(file_error_text(spool_folder, length.error()));
    // Flushing the stdio buffer before copying on the raw descriptor keeps text already buffered
    // for standard output from landing after, or inside, the pack bytes.
    std::fflush(stdout);
    if (auto copied = copy_range(spool->fd(), 0, STDOUT_FILENO, *length); !copied)
        return std::unexpected(file_error_text("standard output", copied.error()));
    return WrittenPack{std::move(*packed), *length};
}

// Streams the pack into OUT (created new), so memory does not grow with the
// files; a failed pack removes OUT again.
std::expected<WrittenPack, Failure> pack_paths_into(const PackArgs& args) {
    if (auto alone = stream_alone(args.paths); !alone) return std::unexpected(alone.error());
    auto paths = typed_paths(args.paths);
    if (!paths) return std::unexpected(paths.error());
    const pack::Selection selection{.paths = std::move(*paths),
                                    .exclusions = pack::Exclusions::shell_patterns(args.excludes)};
    // For "-o -" OUT is never created; the spool route is taken instead.
    if (is_standard_stream(args.output)) return pack_to_standard_output(selection);
    const std::filesystem::path output = std::filesystem::absolute(args.output);
    // O_EXCL makes open fail when OUT already exists, which is what enforces "OUT must not exist
    // yet"; the 0666 mode is still narrowed by the umask.
    Descriptor out(::open(output.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!out.valid()) return std::unexpected(file_error_text(args.output, CoreError::io_errno(errno)));
    auto packed = pack::pack_selection(selection, pack::pack_into_file(out.get(), output.parent_path()));
    struct stat info {};
    // Close is called only after a successful pack and its result is checked, because a failed
    // close is a failed write; when packing failed, closed stays a success so it does not mask the
    // pack error.
    Result<void> closed = packed ? out.close() : Result<void>{};
    // The length reported is taken with stat after close, from what is on disk.
    if (packed && closed && ::stat(output.c_str(), &info) == 0) {
        return WrittenPack{std::move(*packed), static_cast<std::uint64_t>(info.st_size)};
    }
    ::unlink(output.c_str());
    if (!packed) return std::unexpected(failure_of(packed.error()));
    // When close succeeded, the failing step was stat, so the error comes from errno.
    return std::unexpected(file_error_text(output, closed ? CoreError::io_errno(errno) : closed.error()));
}

// These short names go into the JSON "reason" field; the return after the switch covers a value
// outside the five listed reasons.
const char* reason_name(pack::SkipReason reason) {
    switch (reason) {
        case pack::SkipReason::Junk: return "always left out";
        case pack::SkipReason::Excluded: return "excluded";
        case pack::SkipReason::Link: return "link";
        case pack::SkipReason::Unreadable: return "unreadable";
        case pack::SkipReason::Special: return "special";
    }
    return "left out";
}

// Why entries were left out, in the words of the summary: for one entry
// named with --verbose, or for `count` of them.
std::string skip_text(const pack::SkippedEntry& entry, std::span<const std::string> patterns,
                      std::optional<std::size_t> count = std::nullopt) {
    switch (entry.reason) {
        case pack::SkipReason::Junk: return "always left out (.git, Thumbs.db, node_modules)";
        // entry.pattern is an index into the --exclude values in the order given, so it names the
        // pattern that matched.
        case pack::SkipReason::Excluded: return fmt::format("excluded by {}", shell_quoted(patterns[entry.pattern]));
        case pack::SkipReason::Link:
            if (!count) return "a link, not followed";
            // With a count, the text uses singular or plural for the grouped line; without one, it
            // describes a single entry for --verbose.
            return fmt::format("{} (links inside a folder are not followed)", *count == 1 ? "link" : "links");
        case pack::SkipReason::Unreadable: return "could not be read";
        case pack::SkipReason::Special:
            if (!count) return "a named pipe, socket or device, not packed";
            return fmt::format("{} (named pipes, sockets and devices are not packed)",
                               *count == 1 ? "special file" : "special files");
    }
    return "left out";
}

std::string shown_path(const pack::SkippedEntry& entry) {
    return app::terminal_safe_line(entry.is_folder ? entry.path + "/" : entry.path);
}

// "skipped: N", then one line per reason with its count, or with `verbose`
// one line per entry.
void print_skipped(std::FILE* to, const pack::PackedSelection& packed, std::span<const std::string> patterns,
                   bool verbose) {
    const auto& skipped = packed.skipped;
    fmt::print(to, "skipped: {}\n", skipped.size());
    if (verbose) {
        for (const auto& entry : skipped) fmt::print(to, "  {}: {}\n", shown_path(entry), skip_text(entry, patterns));
        return;
    }
    // Reasons in the order they were first met, each with its count.
    struct Reason {
        const pack::SkippedEntry* first;
        std::string key;
        std::size_t count;
    };
    std::vector<Reason> reasons;
    // For example, two files excluded by '*.bin' and then one link give "2 excluded by '*.bin'"
    // and then "1 link (links inside a folder are not followed)", in the order they were first
    // met.
    for (const auto& entry : skipped) {
        std::string key = skip_text(entry, patterns);
        auto found = std::ranges::find(reasons, key, &Reason::key);
        if (found == reasons.end()) {
            reasons.push_back({&entry, std::move(key), 1});
        } else {
            ++found->count;
        }
    }
    for (const auto& reason : reasons) {
        // The text is made again with the count so that links and special files get their plural
        // wording.
        fmt::print(to, "  {} {}\n", reason.count, skip_text(*reason.first, patterns, reason.count));
    }
}

// Patterns that left nothing out, names changed and a pack without files:
// legal, but rarely what was meant.
std::vector<std::string> pack_warnings(const pack::PackedSelection& packed, const PackArgs& args) {
    const std::span<const std::string> patterns = args.excludes;
    // Warnings begin with those from packed_warnings, and each unused pattern adds one to the end.
    std::vector<std::string> warnings = packed_warnings(packed, packed_folder(args.paths));
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        // Pattern i counts as used when any skipped entry was excluded with index i: with
        // --exclude '*.o' --exclude 'tmp/' and only .o files skipped, 'tmp/' is reported as
        // matching nothing.
        const bool used = std::ranges::any_of(packed.skipped, [i](const pack::SkippedEntry& entry) {
            return entry.reason == pack::SkipReason::Excluded && entry.pattern == i;
        });
        if (!used) warnings.push_back(fmt::format("--exclude {} matched nothing", shell_quoted(patterns[i])));
    }
    return warnings;
}

nlohmann::ordered_json left_out_json(const pack::PackedSelection& packed, std::span<const std::string> patterns) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& entry : packed.skipped) {
        nlohmann::ordered_json item{{"path", entry.path}, {"reason", reason_name(entry.reason)}};
        // The "folder" key is written only for folders and is absent otherwise; "pattern" is
        // likewise written only for excluded entries.
        if (entry.is_folder) item["folder"] = true;
        if (entry.reason == pack::SkipReason::Excluded) item["pattern"] = patterns[entry.pattern];
        list.push_back(std::move(item));
    }
    return list;
}

// On standard error when the pack itself goes to standard output.
void print_summary(const pack::PackedSelection& packed, std::uint64_t pack_len, const PackArgs& args) {
    const std::string& output = args.output;
    std::FILE* to = is_standard_stream(output) ? stderr : stdout;
    const pack::Manifest& m = packed.pack.manifest;
    // The warnings are computed once, then both printed through warn and included in the JSON
    // object.
    const std::vector<std::string> warnings = pack_warnings(packed, args);
    for (const std::string& warning : warnings) warn(warning);
    if (output_mode().json) {
        print_json_line({{"result", "packed"},
                         {"title", packed.title},
                         {"kind", std::string(pack::payload_kind_name(m.kind))},
                         {"files", packed.file_count},
                         {"skipped", packed.skipped_count},
                         {"size", m.uncompressed_len},
                         {"packed", pack_len},
                         {"codec", std::string(pack::codec_name(m.codec))},
                         {"fingerprint", pack::pack_fingerprint(m)},
                         {"left_out", left_out_json(packed, args.excludes)},
                         {"renamed", renamed_json(packed)},
                         {"warnings", warnings},
                         {"written", is_standard_stream(output) ? std::string("-") : output}},
                        to);
        return;
    }
    // --quiet drops only the text summary; the warnings above have already been printed.
    if (output_mode().quiet) return;
    fmt::print(to, "title: {}\n", app::terminal_safe_line(packed.title));
    fmt::print(to, "kind: {}\n", pack::payload_kind_name(m.kind));
    fmt::print(to, "files: {}\n", packed.file_count);
    print_skipped(to, packed, args.excludes, args.verbose);
    fmt::print(to, "size: {} bytes\n", m.uncompressed_len);
    fmt::print(to, "packed: {} bytes ({})\n", pack_len, pack::codec_name(m.codec));
    fmt::print(to, "fingerprint: {}\n", pack::pack_fingerprint(m));
    fmt::print(to, "written: {}\n", is_standard_stream(output) ? std::string("standard output") : output);
}

// OUT as a folder to pack into (one that exists, or a new one typed with
// "/" at its end): the pack goes inside it, named after what is packed, at
// the first free name. Any other OUT is the pack's own path.
std::expected<std::string, Failure> pack_output(const PackArgs& args) {
    const std::filesystem::path typed(args.output);
    std::error_code error;
    // An OUT that does not end in '/' and is not an existing folder is returned unchanged; an
    // is_directory error such as a missing path counts as not a folder.
    if (!args.output.ends_with('/') && !std::filesystem::is_directory(typed, error)) return args.output;
    // For an existing folder this is a no-op; for a typed "out/" it makes the whole chain of
    // folders.
    std::filesystem::create_directories(typed, error);
    if (error) return std::unexpected(fmt::format("{}: {}", args.output, error.message()));
    // One PATH gives its own name, or "pack" when there is none, and several give "files": "glint
    // pack photos -o out/" writes out/photos.gppk, or the next free name unique_path picks when
    // that one is taken.
    const std::string own = args.paths.size() == 1
                                ? pack::own_name(std::filesystem::absolute(args.paths.front())).value_or("pack")
                                : std::string("files");
    auto free_name = pack::unique_path(typed / (own + ".gppk"));
    if (!free_name) return std::unexpected(failure_of(free_name.error()));
    return free_name->string();
}

// As tar does: a pack that left out what could not be read is still
// written, and the command fails after it, naming each such entry.
// `folder` is the folder packed, if one was: entries are named below it.
int finish_pack(const pack::PackedSelection& packed, const std::optional<std::filesystem::path>& folder) {
    std::vector<std::string> unreadable;
    for (const auto& entry : packed.skipped) {
        if (entry.reason != pack::SkipReason::Unreadable) continue;
        // With a folder packed, entries are named by joining it with their inner path, for example
        // photos/raw/a.jpg; otherwise only the entry's own path is shown.
        unreadable.push_back(folder ? app::terminal_safe_line((*folder / shown_path(entry)).string())
                                    : shown_path(entry));
    }
    // Entries left out for any reason other than being unreadable do not change the exit status.
    if (unreadable.empty()) return 0;
    for (const std::string& path : unreadable) warn(fmt::format("{}: could not be read, left out", path));
    // The JSON summary already lists them, as left out for being unreadable.
    if (output_mode().json) return kExitFailed;
    return fail_with(
        fmt::format("the pack was written without {} that could not be read",
                    unreadable.size() == 1 ? std::string("1 entry") : fmt::format("{} entries", unreadable.size())));
}

int run_pack(const Arguments& args) {
    auto parsed = pack_args(args);
    if (!parsed) return fail_usage(parsed.error());
    // Standard input is used with --text, or when the single PATH is a stream such as "-".
    const bool from_standard_input = parsed->text || (parsed->paths.size() == 1 && is_stream(parsed->paths.front()));
    if (!from_standard_input) {
        // pack_output is skipped for "-o -", so standard output is never treated as a folder or
        // renamed.
        if (!is_standard_stream(parsed->output)) {
            auto output = pack_output(*parsed);
            if (!output) return fail_with(output.error());
            parsed->output = std::move(*output);
        }
        auto written = pack_paths_into(*parsed);
        if (!written) return fail_with(written.error());
        print_summary(written->packed, written->length, *parsed);
        // The exit status comes last, after the summary, so a pack that left out unreadable
        // entries is still written and described before the command fails.
        return finish_pack(written->packed, packed_folder(parsed->paths));
    }
    // Standard input is held in memory, within the gathering limit.
    auto packed = pack_stream(parsed->text ? std::filesystem::path("-") : parsed->paths.front(), parsed->text);
    if (!packed) return fail_with(packed.error());
    // The pack built from standard input is already whole in memory, so write_new_file writes it
    // in one go and refuses an existing OUT.
    if (auto written = write_new_file(parsed->output, packed->pack.bytes); !written) return fail_with(written.error());
    print_summary(*packed, packed->pack.bytes.size(), *parsed);
    return 0;
}

RegisterCommand reg{kPack, run_pack};

}  // namespace
}  // namespace glint::cli
