#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/spool_file.hpp"

namespace glint::cli {

// "-": standard input where a file is read, standard output where one is written.
bool is_standard_stream(const std::filesystem::path& path);

// The whole content of a regular file (or of standard input for "-"), or
// "<path>: <reason>".
std::expected<Bytes, std::string> read_file_bytes(const std::filesystem::path& path);

// A regular file opened for reading in pieces (standard input for "-",
// spooled to a private file when it is not one), or "<path>: <reason>".
std::expected<SpoolFile, std::string> open_file_for_reading(const std::filesystem::path& path);

// Writes bytes to a file that must not exist yet (an existing file is never
// replaced; "-" writes to standard output); a failed write removes what it created. "<path>: <reason>" on failure.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, ByteView bytes);

// How the command line names a failed file operation: "<path>: <reason>".
std::string file_error_text(const std::filesystem::path& path, const CoreError& error);

}  // namespace glint::cli
