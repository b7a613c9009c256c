/*
 * Reads files and descriptors into a payload buffer under a size limit. append_file opens a path
 * without following a final symlink and checks a regular file's known size against the limit. It
 * then reserves room and hands over to append_until_end, which reads that size in place and then
 * keeps reading chunks until the input ends. Any failure restores the buffer to its size before
 * the call. gathering_limit caps a payload at half the available memory.
 */
#include "glint/pack/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "glint/base/descriptor.hpp"
#include "glint/base/posix_io.hpp"
#include "glint/pack/memory_budget.hpp"
#include "glint/pack/pack.hpp"

namespace glint::pack {

namespace {

constexpr std::size_t kReadChunk = 1 << 16;

// Reads until end of input into `payload`, within `limit`. `expected` bytes
// (a regular file's length) are read straight into place; whatever follows
// them, or all of a pipe or device, comes in chunks.
Result<std::uint64_t> append_until_end(int fd, Bytes& payload, std::uint64_t limit, std::uint64_t expected) {
    const std::size_t start = payload.size();
    const auto undo = [&](CoreError error) {
        payload.resize(start);
        return fail(std::move(error));
    };
    try {
        // The known length is read directly into the buffer, with no extra chunk copy.
        payload.resize(start + expected);
        auto got = read_fully(fd, payload.data() + start, expected);
        if (!got) return undo(got.error());
        std::size_t filled = start + *got;
        payload.resize(filled);
        // A short read means the input ended early, so nothing more is tried. A full read may have
        // more behind it, for instance a file that grew after fstat.
        if (*got == expected) {
            Bytes chunk(kReadChunk);
            for (;;) {
                auto more = read_fully(fd, chunk.data(), chunk.size());
                if (!more) return undo(more.error());
                if (*more == 0) break;
                // Only the chunked bytes are checked here; append_file has already checked the
                // known length against the limit.
                if (filled + *more > limit) return undo(CoreError::payload_exceeds_cap(filled + *more, limit));
                payload.insert(payload.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*more));
                filled += *more;
            }
        }
        return filled - start;
    } catch (const std::bad_alloc&) {
        return undo(CoreError::out_of_memory());
    } catch (const std::length_error&) {
        return undo(CoreError::out_of_memory());
    }
}

}  // namespace

// For example, 6 GiB available gives 3 GiB, unless kMaxPayloadLen is lower.
std::uint64_t gathering_limit() { return std::min(kMaxPayloadLen, available_memory() / 2); }

Result<std::uint64_t> append_file(const std::filesystem::path& path, Bytes& payload, std::uint64_t limit) {
    // Non-blocking, so that a named pipe without a writer reads as empty
    // instead of stopping the job forever.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) {
        const int error = errno;
        // O_NOFOLLOW makes open fail with ELOOP when the last path component is a symlink, and
        // that is reported as a symlink escape.
        if (error == ELOOP) return fail(CoreError::symlink_escape(path.string()));
        return fail(CoreError::io_errno(error));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return fail(CoreError::io_errno(errno));
    if (S_ISDIR(info.st_mode)) return fail(CoreError::io_errno(EISDIR));
    // Pipes and devices have no usable length, so they are read entirely in chunks.
    const std::uint64_t size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (payload.size() + size > limit) return fail(CoreError::payload_exceeds_cap(payload.size() + size, limit));
    if (payload.capacity() < payload.size() + size) {
        if (auto room = reserve_bytes(payload, payload.size() + size); !room) return fail(room.error());
    }
    return append_until_end(file.get(), payload, limit, size);
}

Result<Bytes> read_descriptor(int fd, std::uint64_t limit) {
    Bytes out;
    auto read = append_until_end(fd, out, limit, 0);
    if (!read) return fail(read.error());
    return out;
}

}  // namespace glint::pack
