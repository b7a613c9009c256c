/*
 * Creates a file that must not exist yet, hands its descriptor to a caller's callback to fill, and
 * unlinks the file if the fill, the optional fsync or the close fails, so no partial file stays
 * behind; write_new_file is the single-buffer case.
 */
#include "glint/base/new_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "glint/base/descriptor.hpp"
#include "glint/base/posix_io.hpp"

namespace glint {

Result<void> write_into_new_file(const std::filesystem::path& path, const std::function<Result<void>(int)>& fill,
                                 NewFileOptions options) {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.mode));
    if (!file.valid()) return fail(CoreError::io_errno(errno));
    auto written = fill(file.get());
    if (written && options.durable && ::fsync(file.get()) != 0) written = fail(CoreError::io_errno(errno));
    auto closed = file.close();
    // A close error only replaces a success, so the first failure is the one returned.
    if (written && !closed) written = std::move(closed);
    if (!written) ::unlink(path.c_str());
    return written;
}

Result<void> write_new_file(const std::filesystem::path& path, ByteView bytes) {
    return write_into_new_file(path, [bytes](int fd) { return write_all(fd, bytes); });
}

}  // namespace glint
