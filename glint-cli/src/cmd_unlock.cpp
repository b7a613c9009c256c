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

constexpr const char* kUnlockHelp =
    "Usage: glint unlock ENVELOPE -o OUT [--password-file FILE]\n\n"
    "Opens a password-protected payload and writes the pack inside to OUT.\n"
    "The password comes from the first line of --password-file FILE, from the\n"
    "GLINTPOST_PASSWORD environment variable, or is asked on the terminal without echo. OUT must not exist yet.\n";

int run_unlock(std::span<const std::string> args) {
    if (wants_help(args)) {
        fmt::print("{}", kUnlockHelp);
        return 0;
    }
    std::string problem;
    std::vector<std::string> rest(args.begin(), args.end());
    const std::string password_file = take_password_file(rest, problem);
    if (!problem.empty()) return fail_usage(fmt::format("unlock: {}", problem));
    const auto paths = input_and_output(rest, "unlock", "ENVELOPE", problem);
    if (!paths) return fail_usage(problem);
    auto envelope = read_file_bytes(paths->input);
    if (!envelope) return fail_with(envelope.error());
    if (!lock::is_protected(*envelope)) return fail_with("not a password-protected payload");
    auto password = read_password(false, problem, password_file);
    if (!password) return fail_with(problem);
    auto pack = lock::unlock_payload(*envelope, password->view());
    if (!pack) return fail_with(plain_words(pack.error()));
    if (auto written = write_new_file(paths->output, *pack); !written) return fail_with(written.error());
    if (output_mode().quiet) return 0;
    fmt::print(is_standard_stream(paths->output) ? stderr : stdout, "{}: {} bytes\n", paths->output, pack->size());
    return 0;
}

RegisterCommand reg{"unlock", "open a password-protected pack", run_unlock};

}  // namespace
}  // namespace glint::cli
