#include "byte_files.hpp"

#include <unistd.h>

#include <cstdio>
#include <limits>
#include <new>

#include <fmt/format.h>

#include "glint/app/file_writes.hpp"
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
