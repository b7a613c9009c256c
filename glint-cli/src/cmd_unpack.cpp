// glint unpack PACK DIR: writes a pack's files under DIR, never replacing any.
#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "glint/app/terminal_text.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/naming.hpp"
#include "glint/pack/pack_file.hpp"
#include "output_mode.hpp"
#include "plain_words.hpp"
#include "shell_words.hpp"

namespace glint::cli {
namespace {

// Enough of a file's start for lock::is_protected to tell an envelope.
constexpr std::size_t kEnvelopeHeadLen = 68;

const CommandDeclaration kUnpack{.name = "unpack",
                                 .summary = "write a pack's files into a folder",
                                 .usage = "unpack PACK DIR",
                                 .about =
                                     "Checks PACK and writes its files under DIR (created when missing), printing\n"
                                     "each path written. Nothing outside DIR is touched, no link is followed and\n"
                                     "no existing file is replaced: the first refusal stops the unpacking.\n",
                                 .operands = {{.name = "PACK", .help = "pack"},
                                              {.name = "DIR", .help = "folder", .completion = Completion::Folders}}};

int run_unpack(const Arguments& arguments) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 2) return fail_usage("unpack: need PACK and DIR (see glint unpack --help)");
    auto file = open_file_for_reading(args[0]);
    if (!file) return fail_with(file.error());
    // A protected payload opens under its password first: say how, not only
    // that it is no pack.
    Bytes head(kEnvelopeHeadLen);
    if (file->read_at(0, head) && lock::is_protected(head)) {
        return fail_with(fmt::format(
            "{} is protected with a password: open it first with: glint unlock {} -o PACK, then unpack PACK",
            app::terminal_safe_line(args[0]), app::terminal_safe_line(shell_quoted(args[0]))));
    }
    const std::filesystem::path destination = std::filesystem::absolute(args[1]);
    auto manifest = pack::unpack_file_to_dir(*file, destination);
    if (!manifest) return fail_with(plain_words(manifest.error()));
    if (output_mode().quiet) return 0;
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
