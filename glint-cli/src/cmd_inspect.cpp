// glint inspect FILE: says what FILE is, as JSON.
#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "byte_files.hpp"
#include "command.hpp"
#include "glint/app/terminal_text.hpp"
#include "glint/base/hash.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/fingerprint.hpp"
#include "glint/pack/manifest_json.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/pack_file.hpp"
#include "output_mode.hpp"
#include "plain_words.hpp"

namespace glint::cli {
namespace {

// Declares the command for the registry below; the exit status 1 that the about text promises for
// an unknown file comes from run_inspect, through fail_with or through report_failure with
// kExitFailed.
const CommandDeclaration kInspect{
    .name = "inspect",
    .summary = "describe a pack or protected payload as JSON",
    .usage = "inspect FILE",
    .about =
        "Prints what FILE is as JSON: for a pack, \"format\": \"pack\" with its fingerprint\n"
        "and manifest; for a password-protected payload, \"format\": \"envelope\" with\n"
        "its header; otherwise \"format\": \"unknown\" with the reason (exit status 1).\n"
        "--json prints it on one line, with \"result\": \"inspected\" first.\n",
    .operands = {{.name = "FILE", .help = "file"}},
    .reports_json = true};

nlohmann::ordered_json describe_pack(const pack::Manifest& checked) {
    auto manifest = pack::manifest_to_json(checked);
    nlohmann::ordered_json out;
    out["format"] = "pack";
    out["fingerprint"] = pack::pack_fingerprint(checked);
    // When manifest_to_json gives nothing, "manifest" is set to JSON null rather than left out, so
    // the key is present in every pack description.
    out["manifest"] = manifest ? nlohmann::ordered_json::parse(*manifest) : nlohmann::ordered_json();
    return out;
}

// Only the header: everything beyond it needs the password.
nlohmann::ordered_json describe_envelope(const lock::EnvelopeHeader& header, std::uint64_t length) {
    nlohmann::ordered_json out;
    out["format"] = "envelope";
    out["version"] = header.version;
    out["scheme"] = header.scheme;
    out["memory_kib"] = header.memory_kib;
    out["iterations"] = header.iterations;
    out["lanes"] = header.lanes;
    out["salt"] = to_hex(header.salt);
    out["nonce"] = to_hex(header.nonce);
    // The payload length is the file length minus the fixed envelope size kEnvelopeMinSize: a file
    // kEnvelopeMinSize + 500 bytes long reports pack_len 500.
    out["pack_len"] = length - lock::kEnvelopeMinSize;
    return out;
}

// Pretty JSON, or with --json one line with "result": "inspected" first.
void print_description(const nlohmann::ordered_json& description) {
    if (!output_mode().json) {
        // Indent 2 with the replace error handler turns invalid UTF-8 in strings into U+FFFD
        // instead of throwing, and terminal_safe then filters what the terminal would act on.
        fmt::print("{}\n",
                   app::terminal_safe(description.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)));
        return;
    }
    nlohmann::ordered_json line{{"result", "inspected"}};
    // With ordered_json, update keeps "result" in first place and appends the description's keys
    // after it in their own order.
    line.update(description);
    print_json_line(line);
}

int run_inspect(const Arguments& arguments) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 1) return fail_usage("inspect: need exactly one FILE (see glint inspect --help)");
    // Read in pieces: a pack is checked whole without being held in memory.
    auto file = open_file_for_reading(args[0]);
    if (!file) return fail_with(file.error());
    const auto length = file->size();
    if (!length) return fail_with(file_error_text(args[0], length.error()));
    // Only the first kEnvelopeMinSize bytes are read, or the whole file when it is shorter,
    // because an envelope is recognised from its header alone.
    Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(*length, lock::kEnvelopeMinSize)));
    if (auto read = file->read_at(0, head); !read) return fail_with(file_error_text(args[0], read.error()));

    // The envelope is tried first, on the head bytes only; only when it is not one is the file
    // checked as a pack, which reads the rest of it.
    if (auto envelope = lock::read_envelope_header(head)) {
        print_description(describe_envelope(*envelope, *length));
        return 0;
    }
    auto pack = pack::check_pack_file(*file);
    if (pack) {
        // JSON escapes C0 controls itself; the filter's "\uXXXX" for C1
        // controls and bidi overrides keeps the output valid JSON.
        print_description(describe_pack(*pack));
        return 0;
    }
    const std::string problem = fmt::format("{}: {}", args[0], plain_words(pack.error()));
    // With --json the failure is one object carrying "format": "unknown", and no pretty
    // description is printed.
    if (output_mode().json) return report_failure(problem, kExitFailed, {{"format", "unknown"}});
    nlohmann::ordered_json unknown;
    unknown["format"] = "unknown";
    // The printed description holds the raw error message, while the failure line printed by
    // fail_with uses the plain_words form of the same error.
    unknown["error"] = pack.error().message();
    print_description(unknown);
    return fail_with(problem);
}

RegisterCommand reg{kInspect, run_inspect};

}  // namespace
}  // namespace glint::cli
