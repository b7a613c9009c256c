#pragma once

#include <cstdint>
#include <filesystem>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint::pack {

// The largest payload a packing job may gather now: the format's ceiling,
// or half the memory this process can still get (the payload and the pack
// built from it are both held), whichever is less.
std::uint64_t gathering_limit();

// Appends the whole file to `payload` without following a link at the path
// (a link is `SymlinkEscape`). Reading stops with `PayloadExceedsCap` once
// the payload would pass `limit`, so a file that keeps growing, or a device
// without end, cannot exhaust memory. Returns the number of bytes read.
Result<std::uint64_t> append_file(const std::filesystem::path& path, Bytes& payload, std::uint64_t limit);

// Reads standard input or another open descriptor to its end, within `limit`.
Result<Bytes> read_descriptor(int fd, std::uint64_t limit);

}  // namespace glint::pack
