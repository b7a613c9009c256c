#include "byte_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <limits>
#include <new>

#include <fmt/format.h>

#include "glint/app/file_writes.hpp"
#include "glint/base/descriptor.hpp"
#include "glint/base/posix_io.hpp"

namespace glint::cli {

std::expected<Bytes, std::string> read_file_bytes(const std::filesystem::path& path) {
    try {
        auto bytes = read_file(path, std::numeric_limits<std::uint64_t>::max());
        if (!bytes) return std::unexpected(file_error_text(path, bytes.error()));
        return std::move(*bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected(fmt::format("{}: too large to read", path.string()));
    }
}

std::expected<SpoolFile, std::string> open_file_for_reading(const std::filesystem::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(file_error_text(path, CoreError::io_errno(errno)));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(file_error_text(path, CoreError::io_errno(errno)));
    if (!S_ISREG(info.st_mode)) return std::unexpected(file_error_text(path, CoreError::io("not a regular file")));
    auto file = SpoolFile::adopt(std::move(fd));
    if (!file) return std::unexpected(file_error_text(path, file.error()));
    return std::move(*file);
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& path, ByteView bytes) {
    if (auto written = app::write_new_file(path, bytes); !written) {
        return std::unexpected(file_error_text(path, written.error()));
    }
    return {};
}

std::string file_error_text(const std::filesystem::path& path, const CoreError& error) {
    // An I/O error's detail is the system's own reason; other kinds say what they are.
    const std::string reason = error.kind() == CoreError::Kind::Io ? error.detail() : error.message();
    return fmt::format("{}: {}", path.string(), reason);
}

}  // namespace glint::cli
