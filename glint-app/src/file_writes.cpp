/*
 * Writes files through write_into_new_file: copy_new_file copies a byte range from an open
 * descriptor into a new file, and replace_file swaps a file's contents whole by writing a
 * temporary beside it, renaming it over the target and syncing the folder.
 */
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

Result<void> copy_new_file(const std::filesystem::path& path, int from, std::uint64_t length) {
    return write_into_new_file(path, [from, length](int fd) { return copy_range(from, 0, fd, length); });
}

Result<void> replace_file(const std::filesystem::path& target, ByteView bytes) {
    // The process ID and a shared counter keep temporary names apart across processes and across
    // calls here; target a.json in process 42 gives ".a.json.42-0.tmp", then ".a.json.42-1.tmp".
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path temp = target.parent_path() / fmt::format(".{}.{}-{}.tmp", target.filename().string(),
                                                                          ::getpid(), counter.fetch_add(1));
    auto written =
        write_into_new_file(temp, [bytes](int fd) { return write_all(fd, bytes); }, {.mode = 0644, .durable = true});
    if (!written) return written;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return fail(CoreError::io_errno(error));
    }
    // Make the rename itself durable.
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened skips the sync, and the replace still reports success.
    if (dir.valid()) ::fsync(dir.get());
    return {};
}

}  // namespace glint::app
