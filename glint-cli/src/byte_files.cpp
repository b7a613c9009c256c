/*
 * Reads and writes the command line's files, taking "-" as standard input or output and a FIFO or
 * socket as a stream. read_file_bytes loads a whole input into memory. open_file_for_reading hands
 * back a SpoolFile that can be read at any offset, first copying a non-regular stream into a spool
 * file. Every error becomes a Failure through file_error_words, which words common errno values
 * with a next step for the user. input_error_text and file_error_text differ only in how they
 * build the Failure from those words.
 */
#include "byte_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// stat follows links, so a path such as one from process substitution that leads to a pipe counts
// as a stream.
bool is_stream(const std::filesystem::path& path) {
    if (is_standard_stream(path)) return true;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

std::string stream_name(const std::filesystem::path& path) {
    return is_standard_stream(path) ? std::string("standard input") : path.string();
}

namespace {

// A stream opened for reading: standard input is borrowed, a pipe opened
// (following the link a process substitution is).
std::expected<Descriptor, Failure> open_stream(const std::filesystem::path& path) {
    // Standard input is duplicated with close-on-exec, so closing this Descriptor leaves
    // descriptor 0 open.
    Descriptor fd(is_standard_stream(path) ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
                                           : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(input_error_text(stream_name(path), CoreError::io_errno(errno)));
    return fd;
}

}  // namespace

std::expected<Bytes, Failure> read_stream(const std::filesystem::path& path, std::uint64_t limit) {
    auto fd = open_stream(path);
    if (!fd) return std::unexpected(fd.error());
    auto bytes = pack::read_descriptor(fd->get(), limit);
    if (!bytes) return std::unexpected(input_error_text(stream_name(path), bytes.error()));
    return std::move(*bytes);
}

// There is no size limit here. Running out of memory is caught and reported as the input being too
// large to read, instead of ending the program.
std::expected<Bytes, Failure> read_file_bytes(const std::filesystem::path& path) {
    try {
        if (is_stream(path)) return read_stream(path, std::numeric_limits<std::uint64_t>::max());
        auto bytes = read_file(path, std::numeric_limits<std::uint64_t>::max());
        if (!bytes) return std::unexpected(input_error_text(path, bytes.error()));
        return std::move(*bytes);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Failure(fmt::format("{}: too large to read", path.string())));
    }
}

namespace {

// A stream as a file that can be read at any offset: itself when it is a
// regular file (standard input redirected from one), else copied into a
// spool file as it arrives.
std::expected<SpoolFile, Failure> stream_as_file(const std::filesystem::path& path) {
    const std::string shown = stream_name(path);
    auto stream = open_stream(path);
    if (!stream) return std::unexpected(stream.error());
    struct stat info {};
    // A regular file behind standard input is adopted directly and never copied.
    if (::fstat(stream->get(), &info) == 0 && S_ISREG(info.st_mode)) {
        auto file = SpoolFile::adopt(std::move(*stream));
        if (!file) return std::unexpected(input_error_text(shown, file.error()));
        return std::move(*file);
    }
    auto spool = SpoolFile::create(default_spool_folder());
    if (!spool) return std::unexpected(input_error_text(shown, spool.error()));
    // Copies in 1 MiB pieces. `at` is the spool offset, and a read of zero bytes marks the end of
    // the stream. For example, 2.5 MiB of input takes three writes, at offsets 0, 1 MiB and 2 MiB.
    Bytes piece(std::size_t{1} << 20);
    for (std::uint64_t at = 0;;) {
        auto got = read_fully(stream->get(), piece.data(), piece.size());
        if (!got) return std::unexpected(input_error_text(shown, got.error()));
        if (*got == 0) break;
        if (auto put = spool->write_at(at, ByteView(piece.data(), *got)); !put)
            return std::unexpected(input_error_text(shown, put.error()));
        at += *got;
    }
    return std::move(*spool);
}

}  // namespace

// A named path must be a regular file. A folder or device is rejected with "not a regular file"
// rather than being read.
std::expected<SpoolFile, Failure> open_file_for_reading(const std::filesystem::path& path) {
    if (is_stream(path)) return stream_as_file(path);
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return std::unexpected(input_error_text(path, CoreError::io_errno(errno)));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(input_error_text(path, CoreError::io_errno(errno)));
    if (!S_ISREG(info.st_mode)) return std::unexpected(input_error_text(path, CoreError::io("not a regular file")));
    auto file = SpoolFile::adopt(std::move(fd));
    if (!file) return std::unexpected(input_error_text(path, file.error()));
    return std::move(*file);
}

std::expected<void, Failure> write_new_file(const std::filesystem::path& path, ByteView bytes) {
    // Flushing stdout first makes text already buffered by stdio come out before the bytes written
    // straight to the descriptor.
    if (is_standard_stream(path)) {
        std::fflush(stdout);
        if (auto written = write_all(STDOUT_FILENO, bytes); !written) {
            return std::unexpected(file_error_text("standard output", written.error()));
        }
        return {};
    }
    // The file is created new. An existing file turns into the "never replaced" wording below.
    if (auto written = app::write_new_file(path, bytes); !written) {
        return std::unexpected(file_error_text(path, written.error()));
    }
    return {};
}

namespace {

// An I/O error's detail is the system's own reason; other kinds say what
// they are. The reasons a user cannot act on alone get the next step.
std::string file_error_words(const std::filesystem::path& path, const CoreError& error) {
    // The errno is checked before the error kind. EEXIST and WouldOverwrite share one message, and
    // ENOSPC and EDQUOT share another.
    switch (error.system_error()) {
        case EEXIST:
            return fmt::format("{} already exists and is never replaced: name a new file, or a folder to write into",
                               path.string());
        case ENAMETOOLONG:
            return fmt::format(
                "{}: the name is too long for the file system (at most 255 bytes a name): choose a "
                "shorter one",
                path.string());
        case ENOTDIR: return fmt::format("{}: a part of the path is a file, not a folder", path.string());
        case ENOSPC:
        case EDQUOT:
            // For example, "out.bin" failing with ENOSPC gives "out.bin: no space left on the
            // device: free some space, or write elsewhere".
            return fmt::format("{}: no space left on the device: free some space, or write elsewhere", path.string());
        default: break;
    }
    if (error.kind() == CoreError::Kind::WouldOverwrite)
        return fmt::format("{} already exists and is never replaced: name a new file, or a folder to write into",
                           path.string());
    // For an I/O error, only the system's own reason follows the path. Other kinds use their full
    // message.
    const std::string reason = error.kind() == CoreError::Kind::Io ? error.detail() : error.message();
    return fmt::format("{}: {}", path.string(), reason);
}

}  // namespace

Failure file_error_text(const std::filesystem::path& path, const CoreError& error) {
    return {file_error_words(path, error), exit_status_of(error)};
}

Failure input_error_text(const std::filesystem::path& path, const CoreError& error) {
    return input_failure(file_error_words(path, error), error);
}

}  // namespace glint::cli
