// glint unlock ENVELOPE -o OUT: opens a password-protected pack.
#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "glint/lock/envelope.hpp"
#include "output_mode.hpp"
#include "password_input.hpp"
#include "plain_words.hpp"

namespace glint::cli {
namespace {

// There is no reports_json here, so unlock is left out of json_command_names.
const CommandDeclaration kUnlock{
    .name = "unlock",
    .summary = "open a password-protected pack",
    .usage = "unlock ENVELOPE -o OUT [--password-file FILE]",
    .about =
        "Opens a password-protected payload and writes the pack inside to OUT.\n"
        "The password comes from the first line of --password-file FILE, from the\n"
        "GLINTPOST_PASSWORD environment variable, or is asked on the terminal without echo. OUT must not exist yet.\n",
    .options = {kOutputFileOption, kPasswordFileOption},
    .operands = {{.name = "ENVELOPE", .help = "protected payload"}}};

// The envelope is read whole and checked for the protected form before the password is asked for,
// so a wrong file never prompts.
int run_unlock(const Arguments& args) {
    const auto output = args.value("--output");
    if (args.operands().empty() || !output || output->empty()) {
        return fail_usage("unlock: need ENVELOPE and -o OUT (see glint unlock --help)");
    }
    const std::string& input = args.operands().front();
    auto envelope = read_file_bytes(input);
    if (!envelope) return fail_with(envelope.error());
    if (!lock::is_protected(*envelope)) return fail_with("not a password-protected payload");
    auto password = read_password(false, args.value("--password-file").value_or(""));
    if (!password) return fail_with(password.error());
    auto pack = lock::unlock_payload(*envelope, password->view());
    if (!pack) return fail_with(pack.error());
    // OUT is written only after unlock_payload succeeds, so a wrong password leaves nothing
    // behind.
    if (auto written = write_new_file(*output, *pack); !written) return fail_with(written.error());
    if (output_mode().quiet) return 0;
    // When OUT names a standard stream, the summary goes to standard error to keep it apart from
    // the written pack.
    fmt::print(is_standard_stream(*output) ? stderr : stdout, "{}: {} bytes\n", *output, pack->size());
    return 0;
}

RegisterCommand reg{kUnlock, run_unlock};

}  // namespace
}  // namespace glint::cli
