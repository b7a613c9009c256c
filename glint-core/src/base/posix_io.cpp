/*
 * Whole-buffer descriptor I/O and capped whole-file reads. read_fully and write_all loop through
 * repeat_until_done, and write_all turns a short total into EIO. Both file readers share one path
 * that opens, checks type and size on the open descriptor, then reads; read_own_file only adds
 * refusing a symlink as the last path component.
 */
#include "glint/base/posix_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "glint/base/descriptor.hpp"

namespace glint {

Result<std::size_t> read_fully(int fd, std::uint8_t* out, std::size_t size) {
    return repeat_until_done(size, [&](std::size_t done) { return ::read(fd, out + done, size - done); });
}

Result<void> write_all(int fd, ByteView bytes) {
    const auto put = repeat_until_done(
        bytes.size(), [&](std::size_t done) { return ::write(fd, bytes.data() + done, bytes.size() - done); });
    if (!put) return fail(put.error());
    if (*put < bytes.size()) return fail(CoreError::io_errno(EIO));
    return {};
}

namespace {

Result<Bytes> read_regular_file(const std::filesystem::path& path, std::uint64_t limit, int extra_flags) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it does not change how a regular file reads.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | extra_flags));
    if (!file.valid()) return fail(CoreError::io_errno(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return fail(CoreError::io_errno(errno));
    // Type and size come from fstat on the opened descriptor, so they describe the file actually
    // being read, not whatever the path names later.
    if (!S_ISREG(info.st_mode)) return fail(CoreError::io("not a regular file"));
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit) return fail(CoreError::payload_exceeds_cap(size, limit));
    Bytes out(static_cast<std::size_t>(size));
    auto got = read_fully(file.get(), out.data(), out.size());
    if (!got) return fail(got.error());
    // The file may shrink between fstat and the read, so the buffer is cut to the bytes actually
    // read.
    out.resize(*got);
    return out;
}

}  // namespace

Result<Bytes> read_file(const std::filesystem::path& path, std::uint64_t limit) {
    return read_regular_file(path, limit, 0);
}

Result<Bytes> read_own_file(const std::filesystem::path& path, std::uint64_t limit) {
    return read_regular_file(path, limit, O_NOFOLLOW);
}

}  // namespace glint
