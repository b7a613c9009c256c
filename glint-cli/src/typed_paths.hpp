#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "failure.hpp"

namespace glint::cli {

// Paths as typed on the command line, made ready for packing: a symbolic link
// typed by the user is followed (links found inside a folder are still
// skipped), and "." or "dir/.." become the folder's own path so that the pack
// is titled after the folder. A path that does not exist is named in the error.
std::expected<std::vector<std::filesystem::path>, Failure> typed_paths(std::span<const std::filesystem::path> paths);

}  // namespace glint::cli
