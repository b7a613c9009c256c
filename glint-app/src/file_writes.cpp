#include "glint/app/file_writes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "glint/base/descriptor.hpp"
#include "glint/base/posix_io.hpp"
#include "glint/base/spool_file.hpp"

namespace glint::app {

namespace {

// Creates `path` (which must not exist) and writes the bytes; with `durable`
// they are flushed to disk before the file is closed.
Result<void> write_exclusive(const std::filesystem::path& path, ByteView bytes, mode_t mode, bool durable) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!file.valid()) return fail(CoreError::io_errno(errno));
    auto written = write_all(file.get(), bytes);
    if (written && durable && ::fsync(file.get()) != 0) written = fail(CoreError::io_errno(errno));
    auto closed = file.close();
    if (written && !closed) written = std::move(closed);
    if (!written) ::unlink(path.c_str());
    return written;
}

}  // namespace

Result<void> write_new_file(const std::filesystem::path& path, ByteView bytes) {
    return write_exclusive(path, bytes, 0666, false);
}

Result<void> copy_new_file(const std::filesystem::path& path, int from, std::uint64_t length) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.valid()) return fail(CoreError::io_errno(errno));
    auto written = copy_range(from, 0, file.get(), length);
    auto closed = file.close();
    if (written && !closed) written = std::move(closed);
    if (!written) ::unlink(path.c_str());
    return written;
}

Result<void> replace_file(const std::filesystem::path& target, ByteView bytes) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path temp = target.parent_path() / fmt::format(".{}.{}-{}.tmp", target.filename().string(),
                                                                          ::getpid(), counter.fetch_add(1));
    if (auto written = write_exclusive(temp, bytes, 0644, true); !written) return written;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail(CoreError::io_errno(error));
    }
    // Make the rename itself durable.
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) ::fsync(dir.get());
    return {};
}

}  // namespace glint::app
