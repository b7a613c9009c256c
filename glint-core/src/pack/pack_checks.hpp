#pragma once

#include <cstdint>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/hash.hpp"
#include "glint/pack/pack.hpp"

// The checks read_pack makes, in its order, shared by the reader of packs in
// memory and the reader of packs in files.
namespace glint::pack {

struct PackHeader {
    std::uint8_t codec_byte = 0;
    std::uint64_t manifest_len = 0;
};

// `head` is the first bytes of a pack (at least 12 when the pack has them),
// `pack_len` the whole pack's length: magic, version, manifest length.
Result<PackHeader> read_pack_header(ByteView head, std::uint64_t pack_len);

// The stored length, the codec flag and the payload ceiling, against the manifest.
Result<void> check_manifest_fits(const Manifest& manifest, const PackHeader& header, std::uint64_t stored_len);

// The payload's digest against the manifest's `hash_blake3`.
Result<void> check_payload_digest(const Manifest& manifest, const Digest& digest);

}  // namespace glint::pack
