#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/pack/pack.hpp"

namespace glint::pack {

// A pack in a file, its header and manifest checked; the payload stays in
// the file and is read in pieces, so memory does not grow with its size.
struct PackFile {
    const SpoolFile* file = nullptr;
    Manifest manifest;
    std::uint64_t stored_offset = 0;  // where the stored payload begins
};

// The checks of read_pack that come before the payload, on a pack in a file.
Result<PackFile> open_pack_file(const SpoolFile& file);

// Receives the uncompressed payload piece by piece, in order.
using PayloadSink = std::function<Result<void>(ByteView)>;

// Streams the uncompressed payload (decompressing a zstd frame on the way)
// through `sink`, then checks its length and digest as read_pack does. The
// sink has seen unchecked bytes when this fails.
Result<void> stream_payload(const PackFile& pack, const PayloadSink& sink);

// read_pack on a file: the manifest once the whole payload has been checked.
Result<Manifest> check_pack_file(const SpoolFile& file);

// The checked payload in memory, refused above `limit` bytes (a text pack).
Result<Bytes> read_payload(const PackFile& pack, std::uint64_t limit);

// unpack_to_dir for a pack in a file. The payload is checked whole before
// the first file is written (a zstd payload is decompressed into a spool
// file beside the destination for that); then every entry is copied into
// place with the same refusals as unpack_to_dir. A file whose writing fails
// is removed, so nothing half-written stays.
Result<Manifest> unpack_file_to_dir(const SpoolFile& file, const std::filesystem::path& destination);

}  // namespace glint::pack
