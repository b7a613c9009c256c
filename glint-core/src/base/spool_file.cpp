/*
 * Anonymous scratch files for spooling. create opens an unnamed file in a folder with O_TMPFILE,
 * or else makes a randomly named file and unlinks it at once, so either way the file goes away
 * with its descriptor; adopt wraps a descriptor already open. Reads and writes use pread and
 * pwrite at explicit offsets, leaving the file position alone. copy_range copies between
 * descriptors with copy_file_range and finishes with plain reads and writes when the kernel
 * refuses.
 */
#include "glint/base/spool_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "glint/base/posix_io.hpp"

namespace glint {

namespace {

// The one-name fallback for file systems without O_TMPFILE: made with a
// random name, unlinked at once.
Result<Descriptor> named_then_unlinked(const std::filesystem::path& folder) {
    // mkostemp replaces the trailing XXXXXX in place and needs a writable, NUL-terminated buffer,
    // hence the vector copy of the pattern.
    std::string pattern = (folder / ".glint-spool-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    Descriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) return fail(CoreError::io_errno(errno));
    ::unlink(name.data());
    return fd;
}

}  // namespace

Result<SpoolFile> SpoolFile::create(const std::filesystem::path& folder) {
    SpoolFile file;
    file.fd_ = Descriptor(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!file.fd_.valid()) {
        // Only errors meaning the kernel or file system lacks O_TMPFILE lead to the fallback; any
        // other error, such as a missing folder, is returned.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(CoreError::io_errno(errno));
        auto named = named_then_unlinked(folder);
        if (!named) return fail(named.error());
        file.fd_ = std::move(*named);
    }
    return file;
}

Result<SpoolFile> SpoolFile::adopt(Descriptor fd) {
    if (!fd.valid()) return fail(CoreError::io_errno(EBADF));
    SpoolFile file;
    file.fd_ = std::move(fd);
    return file;
}

Result<std::uint64_t> SpoolFile::size() const {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return fail(CoreError::io_errno(errno));
    return static_cast<std::uint64_t>(info.st_size);
}

Result<void> SpoolFile::write_at(std::uint64_t offset, ByteView bytes) const {
    const auto put = repeat_until_done(bytes.size(), [&](std::size_t done) {
        return ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    });
    if (!put) return fail(put.error());
    // A write that stops short without an error is reported as a full disk.
    if (*put < bytes.size()) return fail(CoreError::io_errno(ENOSPC));
    return {};
}

Result<void> SpoolFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
    const auto got = repeat_until_done(out.size(), [&](std::size_t done) {
        return ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    });
    if (!got) return fail(got.error());
    if (*got < out.size()) return fail(CoreError::io("file ended early"));
    return {};
}

Result<Bytes> SpoolFile::read_all(std::uint64_t limit) const {
    const auto length = size();
    if (!length) return fail(length.error());
    // The size is checked against the limit before allocating, so an oversized spool never gets a
    // buffer.
    if (*length > limit) return fail(CoreError::payload_exceeds_cap(*length, limit));
    Bytes out(static_cast<std::size_t>(*length));
    if (auto read = read_at(0, out); !read) return fail(read.error());
    return out;
}

Result<std::uint64_t> SpoolFile::free_space() const {
    struct statvfs info {};
    if (::fstatvfs(fd_.get(), &info) != 0) return fail(CoreError::io_errno(errno));
    // Space open to unprivileged users: available blocks times fragment size, so 1000 blocks of
    // 4096 bytes gives 4096000.
    return static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
}

std::filesystem::path default_spool_folder() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    if (tmp != nullptr && *tmp != '\0') return tmp;
    return "/tmp";
}

Result<void> copy_range(int in, std::uint64_t in_offset, int out, std::uint64_t length) {
    auto from = static_cast<off_t>(in_offset);
    while (length > 0) {
        // Passing &from makes the kernel read at that offset and advance it; nullptr makes it
        // write at out's own file position, which advances too.
        const ssize_t n = ::copy_file_range(in, &from, out, nullptr, length, 0);
        if (n < 0 && errno == EINTR) continue;
        // These errors mean the kernel can't copy between this pair; the loop stops and the
        // fallback copies whatever length remains, starting at the current from.
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) break;
        if (n < 0) return fail(CoreError::io_errno(errno));
        // Zero means the input ended before length bytes were copied.
        if (n == 0) return fail(CoreError::io("file ended early"));
        length -= static_cast<std::uint64_t>(n);
    }
    // Plain reads and writes where the kernel cannot copy between these two.
    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(length, 1 << 20));
    while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
        const auto got = repeat_until_done(want, [&](std::size_t done) {
            return ::pread(in, buffer.data() + done, want - done, from + static_cast<off_t>(done));
        });
        if (!got) return fail(got.error());
        if (*got < want) return fail(CoreError::io("file ended early"));
        // write_all writes at out's file position, continuing where copy_file_range left off.
        if (auto put = write_all(out, ByteView(buffer.data(), want)); !put) return put;
        from += static_cast<off_t>(want);
        length -= want;
    }
    return {};
}

}  // namespace glint
