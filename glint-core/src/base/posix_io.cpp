#include "glint/base/posix_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "glint/base/descriptor.hpp"

namespace glint {

Result<std::size_t> read_fully(int fd, std::uint8_t* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(CoreError::io_errno(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

Result<void> write_all(int fd, ByteView bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(CoreError::io_errno(errno));
        if (n == 0) return fail(CoreError::io_errno(EIO));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<Bytes> read_file(const std::filesystem::path& path, std::uint64_t limit) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return fail(CoreError::io_errno(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return fail(CoreError::io_errno(errno));
    if (!S_ISREG(info.st_mode)) return fail(CoreError::io("not a regular file"));
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > limit) return fail(CoreError::payload_exceeds_cap(size, limit));
    Bytes out(static_cast<std::size_t>(size));
    auto got = read_fully(file.get(), out.data(), out.size());
    if (!got) return fail(got.error());
    out.resize(*got);
    return out;
}

}  // namespace glint
