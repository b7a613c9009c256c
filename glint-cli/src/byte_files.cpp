#include "byte_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <limits>
#include <new>

#include <fmt/format.h>

#include "glint/app/file_writes.hpp"
#include "glint/base/descriptor.hpp"
#include "glint/base/posix_io.hpp"
#include "glint/pack/file_read.hpp"

namespace glint::cli {

bool is_standard_stream(const std::filesystem::path& path) { return path.native() == "-"; }

std::expected<Bytes, std::string> read_file_bytes(const std::filesystem::path& path) {
    try {
        if (is_standard_stream(path)) {
            auto bytes = pack::read_descriptor(STDIN_FILENO, std::numeric_limits<std::uint64_t>::max());
            if (!bytes) return std::unexpected(file_error_text("standard input", bytes.error()));
            return std::move(*bytes);
        }
        auto bytes = read_file(path, std::numeric_limits<std::uint64_t>::max());
        if (!bytes) return std::unexpected(file_error_text(path, bytes.error()));
        return std::move(*bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected(fmt::format("{}: too large to read", path.string()));
    }
}

namespace {

// Standard input as a file that can be read at any offset: itself when it
// is a regular file, else copied into a spool file as it arrives.
std::expected<SpoolFile, std::string> standard_input_as_file() {
    const std::string shown = "standard input";
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) == 0 && S_ISREG(info.st_mode)) {
        Descriptor fd(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
        if (!fd.valid()) return std::unexpected(file_error_text(shown, CoreError::io_errno(errno)));
        auto file = SpoolFile::adopt(std::move(fd));
        if (!file) return std::unexpected(file_error_text(shown, file.error()));
        return std::move(*file);
    }
    auto spool = SpoolFile::create(default_spool_folder());
    if (!spool) return std::unexpected(file_error_text(shown, spool.error()));
    Bytes piece(std::size_t{1} << 20);
    for (std::uint64_t at = 0;;) {
        auto got = read_fully(STDIN_FILENO, piece.data(), piece.size());
        if (!got) return std::unexpected(file_error_text(shown, got.error()));
        if (*got == 0) break;
        if (auto put = spool->write_at(at, ByteView(piece.data(), *got)); !put)
            return std::unexpected(file_error_text(shown, put.error()));
        at += *got;
    }
    return std::move(*spool);
}

}  // namespace

std::expected<SpoolFile, std::string> open_file_for_reading(const std::filesystem::path& path) {
    if (is_standard_stream(path)) return standard_input_as_file();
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
    if (is_standard_stream(path)) {
        std::fflush(stdout);
        if (auto written = write_all(STDOUT_FILENO, bytes); !written) {
            return std::unexpected(file_error_text("standard output", written.error()));
        }
        return {};
    }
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
