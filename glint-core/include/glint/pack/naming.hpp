#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "glint/base/core_error.hpp"

namespace glint::pack {

// The path itself when nothing exists there; otherwise the first free
// "stem (n).ext" beside it for n = 2..999; an Io error when all are taken, so
// that nothing is ever written over a taken name.
Result<std::filesystem::path> unique_path(const std::filesystem::path& path);

// A title made safe as one file or folder name: reserved and control
// characters become "_", trimmed, at most 60 characters, never empty.
std::string folder_name_from_title(std::string_view title);

}  // namespace glint::pack
