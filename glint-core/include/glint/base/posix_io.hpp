#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint {

// Calls `step(done)`, one read or write of the bytes from offset `done` on,
// until `size` bytes are through or a call moves none, and calls again when
// a signal interrupted it. The bytes moved, or the failed call's errno as
// `error_of` reports it.
template <typename Step>
Result<std::size_t> repeat_until_done(std::size_t size, Step step, CoreError (*error_of)(int) = CoreError::io_errno) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(error_of(errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Reads until `size` bytes are in or the input ends, retrying reads that a
// signal interrupted. Returns the number of bytes read.
Result<std::size_t> read_fully(int fd, std::uint8_t* out, std::size_t size);

// Writes every byte, retrying interrupted and partial writes.
Result<void> write_all(int fd, ByteView bytes);

// The whole content of a regular file (a link is followed), refused with
// `PayloadExceedsCap` before reading when it is longer than `limit`. A file
// that shrinks while it is read gives what was there. Anything but a regular
// file (a FIFO, a device) is refused without waiting on it.
Result<Bytes> read_file(const std::filesystem::path& path, std::uint64_t limit);

// The same for a file the program keeps itself: a link in its place is
// refused, not followed.
Result<Bytes> read_own_file(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace glint
