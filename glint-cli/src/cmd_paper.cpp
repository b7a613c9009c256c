// glint paper PATH... : prints a small selection as one PDF page of codes.
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "glint/app/environment.hpp"
#include "glint/app/region.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack_path.hpp"
#include "glint/pack/pack_selection.hpp"
#include "glint/paper/paper_layout.hpp"
#include "glint/paper/paper_page.hpp"
#include "glint/paper/save_paper_page.hpp"
#include "outgoing.hpp"
#include "output_mode.hpp"
#include "password_input.hpp"
#include "plain_words.hpp"

namespace glint::cli {
namespace {

const CommandDeclaration kPaper{
    .name = "paper",
    .summary = "print a small selection as one PDF page of codes",
    .usage =
        "paper PATH... [--password | --password-file FILE] [--letter|--a4] [-o OUT.pdf]\n"
        "paper --as-is FILE [--letter|--a4] [-o OUT.pdf]",
    .about =
        "Packs the files or folder and writes one PDF page of QR codes that carries\n"
        "them (up to 9 KB). A single pack or protected payload is printed as it is\n"
        "(--as-file packs it like any other file); --as-is prints FILE's bytes\n"
        "unchanged and accepts only those two. --password seals the pack first; the password comes from\n"
        "GLINTPOST_PASSWORD or is asked on the terminal. Without -o the page is written\n"
        "into the current folder as \"Glintpost paper - TITLE.pdf\". The paper size\n"
        "follows the region of the locale (Letter for US, CA, MX, PH) unless given.\n",
    .options = {{.name = "--output",
                 .short_name = "-o",
                 .value = "OUT.pdf",
                 .help = "the PDF to write",
                 .completion = Completion::Files},
                {.name = "--as-is",
                 .value = "FILE",
                 .help = "print FILE's bytes unchanged (a pack or protected payload)",
                 .completion = Completion::Files},
                {.name = "--as-file", .help = "pack a pack or protected payload like any other file"},
                {.name = "--password", .help = "seal the pack under a password first"},
                {.name = "--password-file",
                 .value = "FILE",
                 .help = "seal it, the password from the first line of FILE",
                 .completion = Completion::Files},
                {.name = "--letter", .help = "US Letter paper", .excludes = "--a4"},
                {.name = "--a4", .help = "A4 paper"}},
    .operands = {{.name = "PATH", .help = "file or folder", .most = kAnyNumber}}};

// Returned when paper_code_estimate gives 0 codes for the length that would be printed.
constexpr const char* kTooBig = "Too big for one page (up to 9 KB). Text, keys and small files fit.";

struct PaperArgs {
    std::vector<std::filesystem::path> paths;
    std::optional<std::filesystem::path> as_is;
    std::optional<std::filesystem::path> output;
    // Left unset when neither --letter nor --a4 is given, so the paper size then follows the
    // locale.
    std::optional<bool> letter;
    bool password = false;
    bool as_file = false;
    std::string password_file;
};

std::expected<PaperArgs, Failure> paper_args(const Arguments& args) {
    // A --password-file also switches sealing on, even without --password.
    PaperArgs out{.password = args.has("--password") || args.has("--password-file"),
                  .as_file = args.has("--as-file"),
                  .password_file = args.value("--password-file").value_or("")};
    for (const std::string& path : args.operands()) out.paths.emplace_back(path);
    if (auto as_is = args.value("--as-is")) out.as_is = *as_is;
    if (auto output = args.value("--output")) out.output = *output;
    // letter is true only for --letter; --a4 alone sets it to false.
    if (args.has("--letter") || args.has("--a4")) out.letter = args.has("--letter");
    // It must be exactly one of the two: both PATH and --as-is, or neither, is a usage error.
    if (out.as_is.has_value() == !out.paths.empty()) {
        return std::unexpected("paper: give PATH... or --as-is FILE (see glint paper --help)");
    }
    return out;
}

struct ToPrint {
    Bytes bytes;  // the pack or its envelope
    Bytes plain_pack;  // what the page describes
    std::string title;
    bool is_protected = false;
};

std::expected<ToPrint, Failure> gather(const PaperArgs& args) {
    auto outgoing = outgoing_payload({.paths = args.paths, .as_is = args.as_is, .as_file = args.as_file});
    if (!outgoing) return std::unexpected(outgoing.error());
    ToPrint out;
    out.plain_pack = std::move(outgoing->bytes);
    // bytes starts as a copy of the plain pack and is replaced by the envelope when sealing, while
    // plain_pack stays unsealed for the page's description.
    out.bytes = out.plain_pack;
    out.title = std::move(outgoing->title);
    out.is_protected = outgoing->is_protected;
    return out;
}

int run_paper(const Arguments& arguments) {
    auto args = paper_args(arguments);
    if (!args) return fail_usage(args.error());
    auto item = gather(*args);
    if (!item) return fail_with(item.error());

    // The size check adds the envelope overhead before any password is asked for, so a payload
    // that cannot fit once sealed fails before the prompt.
    const std::size_t printed_len = item->bytes.size() + (args->password ? lock::kEnvelopeMinSize : 0);
    if (paper::paper_code_estimate(printed_len) == 0) return fail_with(kTooBig);
    // Sealing an already protected payload is refused, but only after the size check.
    if (args->password && item->is_protected) return fail_with("it is already protected with a password");
    if (args->password) {
        auto password = read_password(true, args->password_file);
        if (!password) return fail_with(password.error());
        auto envelope = lock::lock_payload(item->bytes, password->view());
        if (!envelope) return fail_with(envelope.error());
        item->bytes = std::move(*envelope);
    }

    const bool letter =
        args->letter.value_or(app::paper_is_letter("auto", app::locale_region(app::process_environment())));
    std::filesystem::path path;
    paper::PaperResult page;
    // With -o the PDF is built here and written with write_new_file, which refuses an existing
    // file; without it, save_paper_page chooses the name inside the current folder.
    if (args->output) {
        paper::PaperInfo info = paper::describe_paper_payload(item->plain_pack, item->title);
        info.printed_date = paper::local_date_text();
        info.letter = letter;
        auto made = paper::make_paper_pdf(item->bytes, info);
        if (!made) return fail_with(made.error());
        if (auto written = write_new_file(*args->output, made->pdf); !written) return fail_with(written.error());
        path = *args->output;
        page = std::move(*made);
    } else {
        auto saved = paper::save_paper_page(item->bytes, item->plain_pack, item->title, letter, ".");
        if (!saved) return fail_with(saved.error());
        path = saved->path;
        page = std::move(saved->page);
    }
    // The page's name is the result; the rest is left out with --quiet.
    fmt::print("{}\n", path.lexically_normal().string());
    // codes and tolerance come from whichever branch made the page.
    if (!output_mode().quiet) fmt::print("{} codes. Any {} may be damaged or missing.\n", page.codes, page.tolerance);
    return 0;
}

RegisterCommand reg{kPaper, run_paper};

}  // namespace
}  // namespace glint::cli
