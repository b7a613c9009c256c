#pragma once

#include <filesystem>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/pack/pack.hpp"

namespace glint::pack {

// Reads the pack and writes each entry as a new file under `destination`
// (created with its parents). No entry may leave the destination, pass
// through a link or replace anything; the first refusal stops the unpacking
// and files already written stay.
Result<Manifest> unpack_to_dir(ByteView pack, const std::filesystem::path& destination);

// The same for a pack already read: writes its entries from the payload in
// memory. Refuses, before writing anything, entries whose ranges do not fit
// the payload and a total that the destination's file system has no room for.
Result<void> unpack_contents(const PackContents& contents, const std::filesystem::path& destination);

}  // namespace glint::pack
