#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/hash.hpp"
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

// The digest of a pack's stored payload, taken while the pack's bytes go by
// in order (as they arrive), so that checking it afterwards needs no pass
// over the payload. Anything that is not a pack header leaves it empty.
class PassingDigest {
public:
    PassingDigest();
    ~PassingDigest();
    PassingDigest(const PassingDigest&) = delete;
    PassingDigest& operator=(const PassingDigest&) = delete;

    // The pack's bytes from `offset`, which is where the last ones ended.
    void take(std::uint64_t offset, ByteView bytes);

    // The digest of every byte after the header and manifest, and where those bytes began.
    struct Taken {
        std::uint64_t stored_offset = 0;
        std::uint64_t end = 0;  // bytes seen in all
        Digest digest{};
    };
    std::optional<Taken> taken() const;

private:
    Bytes header_;
    std::optional<std::uint64_t> stored_offset_;
    std::uint64_t end_ = 0;
    bool broken_ = false;  // bytes came out of order
    std::unique_ptr<Blake3Hasher> hasher_;
};

// unpack_to_dir for a pack in a file. The payload is checked whole before
// the first file is written (a zstd payload is decompressed into a spool
// file beside the destination for that); then every entry is copied into
// place with the same refusals as unpack_to_dir. A file whose writing fails
// is removed, so nothing half-written stays.
// `passing`, when it covered this very file, stands in for the check of a
// stored payload's digest (the digest is still compared, not read again).
Result<Manifest> unpack_file_to_dir(const SpoolFile& file, const std::filesystem::path& destination,
                                    const std::optional<PassingDigest::Taken>& passing = std::nullopt);

}  // namespace glint::pack
