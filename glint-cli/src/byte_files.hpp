#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "glint/base/bytes.hpp"

namespace glint::cli {

// The whole content of a regular file, or the reason it could not be read.
std::expected<Bytes, std::string> read_file_bytes(const std::filesystem::path& path);

// Writes bytes to a file that must not exist yet (an existing file is never
// replaced). A failed write removes what it created.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, ByteView bytes);

}  // namespace glint::cli
