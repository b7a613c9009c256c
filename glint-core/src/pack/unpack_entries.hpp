#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "glint/base/core_error.hpp"
#include "glint/pack/pack.hpp"

namespace glint::pack {

// Writes one entry's bytes into the new file `fd`.
using EntryWriter = std::function<Result<void>(const PackEntry& entry, int fd)>;

// The writing half of unpack_to_dir, for a payload of `payload_len` bytes
// already checked. Refuses, before writing anything, entry ranges that do not
// fit the payload or overlap and a total the file system has no room for;
// then creates the destination and every entry as a new file under it,
// refusing paths that leave it, links and existing files, in manifest order.
Result<void> unpack_entries(const Manifest& manifest, std::uint64_t payload_len,
                            const std::filesystem::path& destination, const EntryWriter& write);

}  // namespace glint::pack
