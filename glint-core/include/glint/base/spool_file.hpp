#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/descriptor.hpp"

namespace glint {

// A private file without a name, for bytes too large to hold in memory (a
// pack being built, a payload being received). The system removes it when
// it is closed, also when the process ends on its way.
class SpoolFile {
public:
    SpoolFile() = default;
    // A new, empty file in `folder` (readable and writable by this process only).
    static Result<SpoolFile> create(const std::filesystem::path& folder);
    // Wraps an open file that is read from only (a pack picked by the user).
    static Result<SpoolFile> adopt(Descriptor fd);

    int fd() const { return fd_.get(); }
    bool valid() const { return fd_.valid(); }
    // Current length of the file.
    Result<std::uint64_t> size() const;

    // All of `bytes` at `offset`, retrying partial writes.
    Result<void> write_at(std::uint64_t offset, ByteView bytes) const;
    // Exactly `out.size()` bytes from `offset`; a file that ends sooner is an error.
    Result<void> read_at(std::uint64_t offset, std::span<std::uint8_t> out) const;
    // The whole file in memory, refused above `limit` bytes.
    Result<Bytes> read_all(std::uint64_t limit) const;
    // Bytes the file system can still give this file.
    Result<std::uint64_t> free_space() const;

private:
    Descriptor fd_;
};

// Where private spool files go by default: $TMPDIR, else /tmp.
std::filesystem::path default_spool_folder();

// Copies `length` bytes from `in` at `in_offset` to the end of `out`, in the
// kernel where it can.
Result<void> copy_range(int in, std::uint64_t in_offset, int out, std::uint64_t length);

}  // namespace glint
