#pragma once

#include <cstdint>
#include <filesystem>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/new_file.hpp"

namespace glint::app {

// Writes bytes to a file that must not exist yet, so an existing file is never
// replaced. A failed write removes what it created.
using glint::write_new_file;

// The same for `length` bytes of the open file `from`, copied from its start.
Result<void> copy_new_file(const std::filesystem::path& path, int from, std::uint64_t length);

// Writes bytes to `target` by way of a temporary file in the same folder that
// is flushed to disk and renamed over the old file, so an interrupted write
// never leaves a broken file behind.
Result<void> replace_file(const std::filesystem::path& target, ByteView bytes);

}  // namespace glint::app
