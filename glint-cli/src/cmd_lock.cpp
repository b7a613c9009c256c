// glint lock PACK -o OUT: seals a pack under a password.
#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "glint/lock/envelope.hpp"
#include "glint/pack/pack.hpp"
#include "output_mode.hpp"
#include "password_input.hpp"
#include "plain_words.hpp"

namespace glint::cli {
namespace {

// The password source and the rule that OUT must be new are carried out by read_password and
// write_new_file in run_lock.
const CommandDeclaration kLock{.name = "lock",
                               .summary = "seal a pack under a password",
                               .usage = "lock PACK -o OUT [--password-file FILE]",
                               .about =
                                   "Seals PACK under a password (Argon2id and XChaCha20-Poly1305) into OUT.\n"
                                   "The password comes from the first line of --password-file FILE, from the\n"
                                   "GLINTPOST_PASSWORD environment variable, or is asked on the terminal (twice,\n"
                                   "without echo). It must have at least 6 characters.\n"
                                   "OUT must not exist yet.\n",
                               .options = {kOutputFileOption, kPasswordFileOption},
                               .operands = {{.name = "PACK", .help = "pack"}}};

int run_lock(const Arguments& args) {
    const auto output = args.value("--output");
    // A missing PACK, a missing -o and an empty -o value all end in the same usage error.
    if (args.operands().empty() || !output || output->empty()) {
        return fail_usage("lock: need PACK and -o OUT (see glint lock --help)");
    }
    const std::string& input = args.operands().front();
    auto pack = read_file_bytes(input);
    if (!pack) return fail_with(pack.error());
    // The envelope check runs before the pack check, so a sealed file gets its own message instead
    // of "not a pack".
    if (lock::is_protected(*pack)) return fail_with(fmt::format("{} is already protected with a password", input));
    if (!pack::looks_like_pack(*pack)) {
        return fail_with(fmt::format("{} is not a pack: make one with `glint pack` first", input));
    }
    // When there is no --password-file, the empty string is passed and read_password picks the
    // password's source itself.
    auto password = read_password(true, args.value("--password-file").value_or(""));
    if (!password) return fail_with(password.error());
    auto envelope = lock::lock_payload(*pack, password->view());
    if (!envelope) return fail_with(envelope.error());
    // OUT is written only after the password was read and the seal succeeded, so a failure at any
    // earlier step leaves no file behind.
    if (auto written = write_new_file(*output, *envelope); !written) return fail_with(written.error());
    if (output_mode().quiet) return 0;
    // When OUT is standard output, this line goes to standard error so it does not mix with the
    // sealed bytes.
    fmt::print(is_standard_stream(*output) ? stderr : stdout, "{}: {} bytes sealed into {} bytes\n", *output,
               pack->size(), envelope->size());
    return 0;
}

RegisterCommand reg{kLock, run_lock};

}  // namespace
}  // namespace glint::cli
