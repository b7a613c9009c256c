/*
 * Builds an Environment that looks variables up only in the given map, reports a fixed optional
 * account home, and defaults the current directory to a path meant not to exist.
 */
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "glint/app/environment.hpp"

namespace glint::app::testing {

// An environment made of the given variables only.
inline Environment fake_environment(std::map<std::string, std::string> variables,
                                    std::filesystem::path current_dir = "/nonexistent-cwd",
                                    const std::optional<std::filesystem::path>& account_home = std::nullopt) {
    return Environment{
        .variable = [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
            const auto it = variables.find(std::string(name));
            if (it == variables.end()) return std::nullopt;
            return it->second;
        },
        .account_home = [account_home] { return account_home; },
        .current_dir = std::move(current_dir),
    };
}

}  // namespace glint::app::testing
