/*
 * Turns the paths typed on the command line into the paths to pack. The public function stops at
 * the first path that is not there and returns that failure alone. Otherwise it passes each path,
 * in order, through the local helper. The helper follows a typed link, and for an empty, "." or
 * ".." last part it returns the folder's absolute name, so that such a path still has a name.
 */
#include "typed_paths.hpp"

#include <system_error>

#include <fmt/format.h>

namespace glint::cli {
namespace {

// Ordinary names come back unchanged. A failed canonical or absolute call also returns the path as
// typed.
std::filesystem::path typed_path(const std::filesystem::path& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        // A broken link stays as it is and fails later with its own name.
        if (auto target = std::filesystem::canonical(path, error); !error) return target;
        return path;
    }
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") {
        auto whole = std::filesystem::absolute(path, error).lexically_normal();
        if (error) return path;
        // With the current folder at /home/u, "." becomes "/home/u/." and then "/home/u/", whose
        // empty last part is cut off to give "/home/u". The root "/" has no relative part, so it
        // is kept.
        if (whole.has_relative_path() && whole.filename().empty()) whole = whole.parent_path();
        return whole;
    }
    return path;
}

}  // namespace

std::expected<std::vector<std::filesystem::path>, Failure> typed_paths(std::span<const std::filesystem::path> paths) {
    std::vector<std::filesystem::path> out;
    out.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        std::error_code error;
        // symlink_status does not follow a link, so a broken link still counts as present. A
        // status error is reported as a missing file.
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
            return std::unexpected(
                Failure(fmt::format("{}: no such file or folder", path.string()), kExitInputUnreadable));
        }
        out.push_back(typed_path(path));
    }
    return out;
}

}  // namespace glint::cli
