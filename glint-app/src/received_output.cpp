#include "glint/app/received_output.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "glint/pack/naming.hpp"

namespace glint::app {

namespace {

namespace fs = std::filesystem;

bool exists_without_following(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);  // follows a link, as a typed path is followed
}

// A folder, or a name typed with "/" at its end: a folder to save into
// (the item's writer makes the folders it lacks).
bool names_a_folder(const fs::path& path) { return is_folder(path) || path.native().ends_with('/'); }

std::expected<void, OutputRefusal> check_writable(const fs::path& folder) {
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return std::unexpected(OutputRefusal{OutputRefusal::Reason::CannotWrite, folder, CoreError::io_errno(errno)});
    }
    return {};
}

// The nearest part of `path` (made absolute) that exists, and whether it is a folder.
fs::path nearest_existing(const fs::path& path) {
    std::error_code error;
    fs::path at = fs::absolute(path, error);
    if (error) at = path;
    while (at.has_relative_path() && !exists_without_following(at)) at = at.parent_path();
    return at;
}

}  // namespace

std::expected<void, OutputRefusal> check_output(const DeliverOptions& options) {
    if (!options.output) return check_writable(options.here.empty() ? fs::path(".") : options.here);
    const fs::path& output = *options.output;
    if (is_folder(output)) return check_writable(output);
    if (exists_without_following(output)) {
        return std::unexpected(OutputRefusal{OutputRefusal::Reason::Exists, output, CoreError::io_errno(EEXIST)});
    }
    // A new name: the folders it needs are made, below the nearest one that exists.
    const fs::path existing = nearest_existing(output);
    if (!is_folder(existing)) {
        return std::unexpected(
            OutputRefusal{OutputRefusal::Reason::NotAFolder, existing, CoreError::io_errno(ENOTDIR)});
    }
    return check_writable(existing);
}

fs::path receiving_folder(const DeliverOptions& options) {
    if (!options.output) return options.here;
    if (is_folder(*options.output)) return *options.output;
    fs::path folder = nearest_existing(*options.output);
    while (folder.has_relative_path() && !is_folder(folder)) folder = folder.parent_path();
    return folder;
}

ReceivedShape shape_of(const pack::Manifest& manifest) {
    if (pack::is_text_kind(manifest.kind)) return ReceivedShape::Text;
    if (manifest.entries.size() != 1) return ReceivedShape::Folder;
    const auto name = pack::safe_relative_path(manifest.entries.front().path);
    return name && name->find('/') == std::string::npos ? ReceivedShape::SingleFile : ReceivedShape::Folder;
}

Result<Placement> place_received(const DeliverOptions& options, std::string_view own_name) {
    if (options.output && !names_a_folder(*options.output)) {
        auto path = pack::unique_path(*options.output);
        if (!path) return fail(path.error());
        return Placement{std::move(*path), true};
    }
    const fs::path folder = options.output ? *options.output : options.here;
    auto path = pack::unique_path(folder / std::string(own_name));
    if (!path) return fail(path.error());
    return Placement{std::move(*path), false};
}

fs::path staging_path_for(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    // Short enough to stay a legal name however long the target's is; the
    // counter keeps it distinct.
    constexpr std::size_t kMostNameBytes = 96;
    const fs::path parent = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = target.filename().string().substr(0, kMostNameBytes);
    return parent / fmt::format(".{}.{}-{}.partial", name, ::getpid(), counter.fetch_add(1));
}

Result<fs::path> move_into_place(const fs::path& staged, const fs::path& wanted) {
    fs::path target = wanted;
    // Each try is a rename that never replaces; a name taken between the
    // look and the rename only sends it to the next free name.
    for (int tries = 0; tries < 8; ++tries) {
        if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno != EEXIST) return fail(CoreError::io_errno(errno));
        auto free_name = pack::unique_path(wanted);
        if (!free_name) return fail(free_name.error());
        target = std::move(*free_name);
    }
    return fail(CoreError::io(fmt::format("no free name for {}", wanted.string())));
}

}  // namespace glint::app
