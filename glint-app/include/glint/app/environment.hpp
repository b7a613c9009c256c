#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace glint::app {

// What the folder and locale lookups read from the process, so that tests can
// hand in their own.
struct Environment {
    // The value of an environment variable, if it is set.
    std::function<std::optional<std::string>(std::string_view)> variable;
    // The home folder from the user database, used when HOME is not set.
    std::function<std::optional<std::filesystem::path>()> account_home;
    // The current directory.
    std::filesystem::path current_dir;
};

Environment process_environment();

// The user's home folder: HOME when set and not empty, else the user database.
std::optional<std::filesystem::path> home_dir(const Environment& env);

}  // namespace glint::app
