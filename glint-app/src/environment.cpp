/*
 * Supplies the process's real surroundings: variables read through getenv, the account's home
 * folder from the user database, and the current folder. home_dir prefers a non-empty HOME and
 * only then asks the account lookup.
 */
#include "glint/app/environment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace glint::app {

namespace {

std::optional<std::filesystem::path> home_from_user_database() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when it knows no limit; a non-positive answer or one over 1 MiB is
    // replaced by a 16 KiB buffer.
    if (size <= 0 || size > (1 << 20)) size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns zero with a null result when no entry exists, so both are checked.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    if (!found->pw_dir || found->pw_dir[0] == '\0') return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

Environment process_environment() {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    // If the current folder cannot be read, the relative "." is used.
    if (ec) cwd = ".";
    return Environment{
        .variable = [](std::string_view name) -> std::optional<std::string> {
            const char* value = std::getenv(std::string(name).c_str());
            if (!value) return std::nullopt;
            return std::string(value);
        },
        .account_home = home_from_user_database,
        .current_dir = cwd,
    };
}

std::optional<std::filesystem::path> home_dir(const Environment& env) {
    if (auto home = env.variable("HOME"); home && !home->empty()) return std::filesystem::path(*home);
    // account_home may be empty in an Environment, and then no home is known.
    if (env.account_home) return env.account_home();
    return std::nullopt;
}

}  // namespace glint::app
