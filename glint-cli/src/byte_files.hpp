#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "failure.hpp"
#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/spool_file.hpp"

namespace glint::cli {

// "-": standard input where a file is read, standard output where one is written.
bool is_standard_stream(const std::filesystem::path& path);

// Standard input ("-"), or a pipe named on the command line: a named pipe,
// or the /dev/fd/N a shell's process substitution `<(...)` gives. Such an
// input is read once, front to back, and has no name of its own.
bool is_stream(const std::filesystem::path& path);

// How a stream is named in messages: "standard input" for "-".
std::string stream_name(const std::filesystem::path& path);

// The whole of a stream, refused when it passes `limit` bytes (memory
// never grows beyond that), or "<name>: <reason>".
std::expected<Bytes, Failure> read_stream(const std::filesystem::path& path, std::uint64_t limit);

// The whole content of a regular file or a stream, or "<path>: <reason>".
std::expected<Bytes, Failure> read_file_bytes(const std::filesystem::path& path);

// A regular file opened for reading in pieces (a stream is spooled to a
// private file first, unless it is a regular file itself), or
// "<path>: <reason>".
std::expected<SpoolFile, Failure> open_file_for_reading(const std::filesystem::path& path);

// Writes bytes to a file that must not exist yet (an existing file is never
// replaced; "-" writes to standard output); a failed write removes what it created. "<path>: <reason>" on failure.
std::expected<void, Failure> write_new_file(const std::filesystem::path& path, ByteView bytes);

// How the command line names a failed file operation: "<path>: <reason>",
// with the error's exit status.
Failure file_error_text(const std::filesystem::path& path, const CoreError& error);

// The same for a file read as an input: a file-system error is
// kExitInputUnreadable.
Failure input_error_text(const std::filesystem::path& path, const CoreError& error);

}  // namespace glint::cli
