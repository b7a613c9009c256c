#pragma once

#include <filesystem>
#include <functional>

#include "glint/base/core_error.hpp"
#include "glint/pack/pack.hpp"

namespace glint::pack {

// Writes one entry's bytes into the new file `fd`.
using EntryWriter = std::function<Result<void>(const PackEntry& entry, int fd)>;

// The writing half of unpack_to_dir, for a payload already checked: creates
// the destination and every entry as a new file under it, refusing paths
// that leave it, links and existing files, in manifest order.
Result<void> unpack_entries(const Manifest& manifest, const std::filesystem::path& destination,
                            const EntryWriter& write);

}  // namespace glint::pack
