#pragma once

#include <cstdint>
#include <span>

#include "glint/base/core_error.hpp"
#include "glint/pack/pack.hpp"

namespace glint::pack {

// Checks that every entry lies inside a payload of `payload_len` bytes and
// that no two entries share a byte, so the entries together never cover
// more than the payload holds. Adjacent and empty entries are fine. Every
// reader calls this before writing anything: a few bytes of manifest could
// otherwise name the same large range over and over.
Result<void> check_entry_ranges(std::span<const PackEntry> entries, std::uint64_t payload_len);

}  // namespace glint::pack
