#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/hash.hpp"
#include "glint/base/spool_file.hpp"

namespace glint::wifi {

// Where an offer's payload bytes come from: memory, or a file read a chunk
// at a time so that a large payload is never held whole.
class PayloadSource {
public:
    virtual ~PayloadSource() = default;
    virtual std::uint64_t size() const = 0;
    // Exactly `out.size()` bytes from `offset`.
    virtual Result<void> read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;
};

// Bytes in memory, owned by the source.
std::shared_ptr<const PayloadSource> bytes_source(Bytes bytes);
// Bytes in memory that outlive the source.
std::unique_ptr<const PayloadSource> view_source(ByteView bytes);
// A file's bytes, at the length the file has now.
Result<std::shared_ptr<const PayloadSource>> file_source(SpoolFile file);
// The same for a file shared with others (a prepared send that may go again).
Result<std::shared_ptr<const PayloadSource>> file_source(std::shared_ptr<const SpoolFile> file);

// BLAKE3 of the whole payload, read in pieces.
Result<Digest> hash_source(const PayloadSource& source);

}  // namespace glint::wifi
