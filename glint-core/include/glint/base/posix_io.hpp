#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint {

// Reads until `size` bytes are in or the input ends, retrying reads that a
// signal interrupted. Returns the number of bytes read.
Result<std::size_t> read_fully(int fd, std::uint8_t* out, std::size_t size);

// Writes every byte, retrying interrupted and partial writes.
Result<void> write_all(int fd, ByteView bytes);

// The whole content of a regular file (a link is followed), refused with
// `PayloadExceedsCap` before reading when it is longer than `limit`. A file
// that shrinks while it is read gives what was there.
Result<Bytes> read_file(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace glint
