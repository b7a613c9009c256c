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

constexpr const char* kLockHelp =
    "Usage: glint lock PACK -o OUT [--password-file FILE]\n\n"
    "Seals PACK under a password (Argon2id and XChaCha20-Poly1305) into OUT.\n"
    "The password comes from the first line of --password-file FILE, from the\n"
    "GLINTPOST_PASSWORD environment variable, or is asked on the terminal (twice,\n"
    "without echo). It must have at least 6 characters.\n"
    "OUT must not exist yet.\n";

int run_lock(std::span<const std::string> args) {
    if (wants_help(args)) {
        fmt::print("{}", kLockHelp);
        return 0;
    }
    std::string problem;
    std::vector<std::string> rest(args.begin(), args.end());
    const std::string password_file = take_password_file(rest, problem);
    if (!problem.empty()) return fail_usage(fmt::format("lock: {}", problem));
    const auto paths = input_and_output(rest, "lock", "PACK", problem);
    if (!paths) return fail_usage(problem);
    auto pack = read_file_bytes(paths->input);
    if (!pack) return fail_with(pack.error());
    if (lock::is_protected(*pack))
        return fail_with(fmt::format("{} is already protected with a password", paths->input));
    if (!pack::looks_like_pack(*pack)) {
        return fail_with(fmt::format("{} is not a pack: make one with `glint pack` first", paths->input));
    }
    auto password = read_password(true, problem, password_file);
    if (!password) return fail_with(problem);
    auto envelope = lock::lock_payload(*pack, password->view());
    if (!envelope) return fail_with(plain_words(envelope.error()));
    if (auto written = write_new_file(paths->output, *envelope); !written) return fail_with(written.error());
    if (output_mode().quiet) return 0;
    fmt::print(is_standard_stream(paths->output) ? stderr : stdout, "{}: {} bytes sealed into {} bytes\n",
               paths->output, pack->size(), envelope->size());
    return 0;
}

RegisterCommand reg{"lock", "seal a pack under a password", run_lock};

}  // namespace
}  // namespace glint::cli
