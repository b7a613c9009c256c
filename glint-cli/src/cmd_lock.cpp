// glint lock PACK -o OUT: seals a pack under a password.
#include <fmt/format.h>

#include "byte_files.hpp"
#include "command.hpp"
#include "glint/lock/envelope.hpp"
#include "password_input.hpp"

namespace glint::cli {
namespace {

constexpr const char* kLockHelp =
    "Usage: glint lock PACK -o OUT\n\n"
    "Seals PACK under a password (Argon2id and XChaCha20-Poly1305) into OUT.\n"
    "The password comes from the GLINTPOST_PASSWORD environment variable, or is\n"
    "asked on the terminal (twice, without echo). It must have at least 6 characters.\n"
    "OUT must not exist yet.\n";

int run_lock(std::span<const std::string> args) {
    if (wants_help(args)) {
        fmt::print("{}", kLockHelp);
        return 0;
    }
    std::string problem;
    const auto paths = input_and_output(args, "lock", "PACK", problem);
    if (!paths) return fail_with(problem);
    auto pack = read_file_bytes(paths->input);
    if (!pack) return fail_with(pack.error());
    auto password = read_password(true, problem);
    if (!password) return fail_with(problem);
    auto envelope = lock::lock_payload(*pack, password->view());
    if (!envelope) return fail_with(envelope.error().message());
    if (auto written = write_new_file(paths->output, *envelope); !written) return fail_with(written.error());
    fmt::print("{}: {} bytes sealed into {} bytes\n", paths->output, pack->size(), envelope->size());
    return 0;
}

RegisterCommand reg{"lock", "seal a pack under a password", run_lock};

}  // namespace
}  // namespace glint::cli
