// glint pack PATH... -o OUT, or glint pack --text -o OUT: makes a pack.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "output_mode.hpp"
#include "plain_words.hpp"
#include "typed_paths.hpp"
#include "glint/app/terminal_text.hpp"
#include "glint/base/descriptor.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/pack/file_read.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack_file_writer.hpp"
#include "glint/pack/pack_path.hpp"
#include "glint/pack/pack_selection.hpp"
#include "glint/pack/text_kind.hpp"

namespace glint::cli {
namespace {

constexpr const char* kPackHelp =
    "Usage: glint pack PATH... -o OUT [--exclude NAME]...\n"
    "       glint pack --text -o OUT\n"
    "       glint pack - -o OUT\n\n"
    "Packs one file, several files or one folder into OUT, leaving out .git,\n"
    "Thumbs.db, node_modules and links. --exclude skips a name (ignoring case);\n"
    "*part* skips every name containing part. With --text, packs standard input\n"
    "as a text: a list of links, Markdown or plain text; `-` packs standard input\n"
    "as a text when it is one, else as a file named stdin. A link named on the\n"
    "command line is followed.\n"
    "Prints the title, counts, sizes and fingerprint. OUT must not exist yet;\n"
    "-o - writes the pack to standard output (the summary then goes to standard error).\n"
    "--json gives the summary as one JSON object: result \"packed\", title, kind,\n"
    "files, skipped, size, packed, codec, fingerprint, written.\n";

struct PackArgs {
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> excludes;
    std::string output;
    bool text = false;
};

std::expected<PackArgs, std::string> parse_args(std::span<const std::string> args) {
    PackArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if ((a == "-o" || a == "--output") && i + 1 < args.size()) {
            parsed.output = args[++i];
        } else if (a == "--exclude" && i + 1 < args.size()) {
            parsed.excludes.push_back(args[++i]);
        } else if (a == "--text") {
            parsed.text = true;
        } else if (a == "--") {
            for (++i; i < args.size(); ++i) parsed.paths.emplace_back(args[i]);
        } else if (!a.starts_with("-") || a == "-") {
            parsed.paths.emplace_back(a);
        } else {
            return std::unexpected(fmt::format("pack: unexpected argument '{}' (see glint pack --help)", a));
        }
    }
    if (parsed.output.empty()) return std::unexpected("pack: need -o OUT (see glint pack --help)");
    if (parsed.text && !parsed.paths.empty()) return std::unexpected("pack: --text takes no PATH");
    if (!parsed.text && parsed.paths.empty()) return std::unexpected("pack: need PATH... or --text");
    return parsed;
}

// `--text` packs standard input as a text; `-` as a text when it is one,
// else as a file named "stdin".
std::expected<pack::PackedSelection, std::string> pack_standard_input(bool must_be_text) {
    auto text = pack::read_descriptor(STDIN_FILENO, pack::gathering_limit());
    if (!text) return std::unexpected(file_error_text("standard input", text.error()));
    if (!utf8::is_valid(*text)) {
        if (must_be_text) return std::unexpected(CoreError::text_not_utf8().message());
        auto pack = pack::pack_single(pack::PayloadKind::File, "stdin", "stdin", *text, {});
        if (!pack) return std::unexpected(plain_words(pack.error()));
        return pack::PackedSelection{std::move(*pack), "stdin", 1, 0};
    }
    const std::string_view view = as_text(*text);
    if (utf8::trim(view).empty()) return std::unexpected("Nothing to send.");
    auto pack = pack::pack_text(pack::text_kind(view), *text);
    if (!pack) return std::unexpected(plain_words(pack.error()));
    return pack::PackedSelection{std::move(*pack), "Paste", 1, 0};
}

// Streams the pack into a spool file, then copies it to standard output.
std::expected<pack::PackedSelection, std::string> pack_to_standard_output(const pack::Selection& selection,
                                                                          std::uint64_t& pack_len) {
    const std::filesystem::path spool_folder = default_spool_folder();
    auto spool = SpoolFile::create(spool_folder);
    if (!spool) return std::unexpected(file_error_text(spool_folder, spool.error()));
    auto packed = pack::pack_selection(selection, pack::pack_into_file(spool->fd(), spool_folder));
    if (!packed) return std::unexpected(plain_words(packed.error()));
    const auto length = spool->size();
    if (!length) return std::unexpected(file_error_text(spool_folder, length.error()));
    std::fflush(stdout);
    if (auto copied = copy_range(spool->fd(), 0, STDOUT_FILENO, *length); !copied)
        return std::unexpected(file_error_text("standard output", copied.error()));
    pack_len = *length;
    return std::move(*packed);
}

// Streams the pack into OUT (created new), so memory does not grow with the
// files; a failed pack removes OUT again.
std::expected<pack::PackedSelection, std::string> pack_paths_into(const PackArgs& args, std::uint64_t& pack_len) {
    auto paths = typed_paths(args.paths);
    if (!paths) return std::unexpected(paths.error());
    const pack::Selection selection{.paths = std::move(*paths), .extra_excludes = args.excludes};
    if (is_standard_stream(args.output)) return pack_to_standard_output(selection, pack_len);
    const std::filesystem::path output = std::filesystem::absolute(args.output);
    Descriptor out(::open(output.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!out.valid()) return std::unexpected(file_error_text(output, CoreError::io_errno(errno)));
    auto packed = pack::pack_selection(selection, pack::pack_into_file(out.get(), output.parent_path()));
    struct stat info {};
    Result<void> closed = packed ? out.close() : Result<void>{};
    if (packed && closed && ::stat(output.c_str(), &info) == 0) {
        pack_len = static_cast<std::uint64_t>(info.st_size);
        return std::move(*packed);
    }
    ::unlink(output.c_str());
    if (!packed) return std::unexpected(plain_words(packed.error()));
    return std::unexpected(file_error_text(output, closed ? CoreError::io_errno(errno) : closed.error()));
}

// On standard error when the pack itself goes to standard output.
void print_summary(const pack::PackedSelection& packed, std::uint64_t pack_len, const std::string& output) {
    std::FILE* to = is_standard_stream(output) ? stderr : stdout;
    const pack::Manifest& m = packed.pack.manifest;
    if (output_mode().json) {
        print_json_line({{"result", "packed"},
                         {"title", packed.title},
                         {"kind", std::string(pack::payload_kind_name(m.kind))},
                         {"files", packed.file_count},
                         {"skipped", packed.skipped_count},
                         {"size", m.uncompressed_len},
                         {"packed", pack_len},
                         {"codec", std::string(pack::codec_name(m.codec))},
                         {"fingerprint", m.hash_blake3},
                         {"written", is_standard_stream(output) ? std::string("-") : output}},
                        to);
        return;
    }
    if (output_mode().quiet) return;
    fmt::print(to, "title: {}\n", app::terminal_safe_line(packed.title));
    fmt::print(to, "kind: {}\n", pack::payload_kind_name(m.kind));
    fmt::print(to, "files: {}\n", packed.file_count);
    fmt::print(to, "skipped: {}\n", packed.skipped_count);
    fmt::print(to, "size: {} bytes\n", m.uncompressed_len);
    fmt::print(to, "packed: {} bytes ({})\n", pack_len, pack::codec_name(m.codec));
    fmt::print(to, "fingerprint: {}\n", m.hash_blake3);
    fmt::print(to, "written: {}\n", is_standard_stream(output) ? std::string("standard output") : output);
}

int run_pack(std::span<const std::string> args) {
    if (wants_help(args)) {
        fmt::print("{}", kPackHelp);
        return 0;
    }
    auto parsed = parse_args(args);
    if (!parsed) return fail_usage(parsed.error());
    const bool from_standard_input =
        parsed->text || (parsed->paths.size() == 1 && is_standard_stream(parsed->paths.front()));
    if (!from_standard_input) {
        std::uint64_t pack_len = 0;
        auto packed = pack_paths_into(*parsed, pack_len);
        if (!packed) return fail_with(packed.error());
        print_summary(*packed, pack_len, parsed->output);
        return 0;
    }
    // Standard input is held in memory, within the gathering limit.
    auto packed = pack_standard_input(parsed->text);
    if (!packed) return fail_with(packed.error());
    if (auto written = write_new_file(parsed->output, packed->pack.bytes); !written) return fail_with(written.error());
    print_summary(*packed, packed->pack.bytes.size(), parsed->output);
    return 0;
}

RegisterCommand reg{"pack", "pack files, a folder or a text", run_pack};

}  // namespace
}  // namespace glint::cli
