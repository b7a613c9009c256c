// glint unpack PACK DIR: writes a pack's files under DIR, never replacing any.
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <optional>

#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "glint/app/terminal_text.hpp"
#include "glint/base/size_text.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/naming.hpp"
#include "glint/pack/pack_file.hpp"
#include "output_mode.hpp"
#include "plain_words.hpp"
#include "shell_words.hpp"

namespace glint::cli {
namespace {

// Two operands, PACK and DIR; unpack declares no options and no JSON report.
const CommandDeclaration kUnpack{.name = "unpack",
                                 .summary = "write a pack's files into a folder",
                                 .usage = "unpack PACK DIR",
                                 .about =
                                     "Checks PACK and writes its files under DIR (created when missing), printing\n"
                                     "each path written. Nothing outside DIR is touched, no link is followed and\n"
                                     "no existing file is replaced: the first refusal stops the unpacking.\n",
                                 .operands = {{.name = "PACK", .help = "pack"},
                                              {.name = "DIR", .help = "folder", .completion = Completion::Folders}}};

// DIR must be a folder, or not exist yet.
std::optional<Failure> refused_destination(const std::string& typed) {
    // Only an existing path that is not a folder is refused, with kExitOutputExists. A missing
    // DIR, or one stat cannot read, is let through for the unpacking to handle; stat follows
    // links, so a link to a folder passes.
    struct stat info {};
    if (::stat(typed.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    return Failure(fmt::format("{} is a file, not a folder: name a new folder, or an existing one, to unpack into",
                               app::terminal_safe_line(typed)),
                   kExitOutputExists);
}

// A full file system, with how much the pack needs and how much is free
// where it goes (the nearest folder that exists).
Failure no_space(const SpoolFile& file, const std::filesystem::path& destination, const std::string& typed) {
    std::filesystem::path existing = destination;
    struct statvfs space {};
    while (::statvfs(existing.c_str(), &space) != 0 && existing.has_relative_path()) existing = existing.parent_path();
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    // The pack is opened again only for its manifest's unpacked size; if that fails, the message
    // just says more is needed.
    auto pack = pack::open_pack_file(file);
    const std::string needed =
        pack ? fmt::format("its files need {}", format_size(pack->manifest.uncompressed_len)) : "more is needed";
    return Failure(fmt::format("not enough space to unpack into {}: {}, and {} is free there; free some space or "
                               "unpack onto another disk",
                               app::terminal_safe_line(typed), needed, format_size(free_bytes)),
                   kExitNoSpace);
}

// The checks run cheapest first: the operands, opening PACK, its envelope header, DIR, and then
// the unpacking itself.
int run_unpack(const Arguments& arguments) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 2) return fail_usage("unpack: need PACK and DIR (see glint unpack --help)");
    auto file = open_file_for_reading(args[0]);
    if (!file) return fail_with(file.error());
    // A protected payload opens under its password first: say how, not only
    // that it is no pack.
    Bytes head(lock::kEnvelopeMinSize);
    // A file shorter than kEnvelopeMinSize fails read_at and skips this check, going on to the
    // unpacking, which judges it there.
    if (file->read_at(0, head) && lock::is_protected(head)) {
        return fail_with(fmt::format(
            "{} is protected with a password: open it first with: glint unlock {} -o PACK, then unpack PACK",
            app::terminal_safe_line(args[0]), app::terminal_safe_line(shell_quoted(args[0]))));
    }
    if (auto refused = refused_destination(args[1])) return fail_with(*refused);
    // The absolute path is used for the unpacking, the space search and the printed paths, while
    // messages keep DIR as typed.
    const std::filesystem::path destination = std::filesystem::absolute(args[1]);
    auto manifest = pack::unpack_file_to_dir(*file, destination);
    // Only a full disk gets the detailed message; other failures keep their own.
    if (!manifest && exit_status_of(manifest.error()) == kExitNoSpace)
        return fail_with(no_space(*file, destination, args[1]));
    if (!manifest) return fail_with(manifest.error());
    if (output_mode().quiet) return 0;
    // The paths are printed only after the unpacking has returned.
    for (const pack::PackEntry& entry : manifest->entries) {
        // Entries were checked while unpacking; this spells the path written.
        fmt::print("{}\n", app::terminal_safe_line(
                               (destination / pack::received_entry_path(entry.path).value_or(entry.path)).string()));
    }
    return 0;
}

RegisterCommand reg{kUnpack, run_unpack};

}  // namespace
}  // namespace glint::cli
