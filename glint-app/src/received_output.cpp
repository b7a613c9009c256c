#include "glint/app/received_output.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <string>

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

// A name typed with "/" at its end: a folder to save into, which the item's
// writer makes when it does not exist yet.
bool typed_as_folder(const fs::path& path) { return path.native().ends_with('/'); }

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

bool output_is_folder(const DeliverOptions& options) {
    return options.settled ? options.settled->is_folder : is_folder(*options.output);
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

std::expected<void, OutputRefusal> settle_output(DeliverOptions& options) {
    if (auto usable = check_output(options); !usable) return usable;
    if (!options.output) return {};
    auto settled = std::make_shared<SettledOutput>();
    settled->is_folder = is_folder(*options.output);
    if (settled->is_folder) {
        // Without O_NOFOLLOW: a link the user named is followed, as a typed path is.
        settled->folder = Descriptor(::open(options.output->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!settled->folder.valid()) {
            return std::unexpected(
                OutputRefusal{OutputRefusal::Reason::CannotWrite, *options.output, CoreError::io_errno(errno)});
        }
    }
    options.settled = std::move(settled);
    return {};
}

Result<void> check_output_folder_unchanged(const DeliverOptions& options) {
    if (!options.output || !options.settled || !options.settled->is_folder) return {};
    struct stat held {};
    struct stat now {};
    if (::fstat(options.settled->folder.get(), &held) != 0) return fail(CoreError::io_errno(errno));
    if (::stat(options.output->c_str(), &now) != 0 || held.st_dev != now.st_dev || held.st_ino != now.st_ino) {
        return fail(CoreError::io(
            fmt::format("the folder {} was replaced while the payload was on its way", options.output->string())));
    }
    return {};
}

fs::path receiving_folder(const DeliverOptions& options) {
    if (!options.output) return options.here;
    if (output_is_folder(options)) {
        // A folder replaced meanwhile is not followed, also not to keep what failed.
        return check_output_folder_unchanged(options) ? *options.output : options.here;
    }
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
    if (options.output && !output_is_folder(options) && !typed_as_folder(*options.output)) {
        auto path = pack::unique_path(*options.output);
        if (!path) return fail(path.error());
        return Placement{std::move(*path), true};
    }
    if (auto unchanged = check_output_folder_unchanged(options); !unchanged) return fail(unchanged.error());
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

namespace {

// The process id in a staging name ".NAME.PID-N.partial", if it is one.
std::optional<pid_t> staging_owner(std::string_view name) {
    constexpr std::string_view kEnd = ".partial";
    if (name.size() < 2 + kEnd.size() || name.front() != '.' || !name.ends_with(kEnd)) return std::nullopt;
    name.remove_suffix(kEnd.size());
    const auto is_number = [](std::string_view digits) {
        return !digits.empty() && digits.size() <= 9 &&
               std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || !is_number(name.substr(dash + 1))) return std::nullopt;
    const std::size_t dot = name.rfind('.', dash);
    if (dot == std::string_view::npos || dot == 0 || !is_number(name.substr(dot + 1, dash - dot - 1))) {
        return std::nullopt;
    }
    return static_cast<pid_t>(std::stoi(std::string(name.substr(dot + 1, dash - dot - 1))));
}

bool process_is_gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

void sweep_stale_staging(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const auto owner = staging_owner(name);
        if (!owner || *owner == ::getpid() || !process_is_gone(*owner)) continue;
        // remove_all takes a link away itself, never what it points to.
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

namespace {

// Each try is a rename that never replaces; a name taken between the look
// and the rename only sends it to the next free name. With a folder
// descriptor, `staged` and the targets are taken as names in that folder.
Result<fs::path> rename_without_replacing(int folder, const fs::path& staged, const fs::path& wanted) {
    const bool by_name = folder != AT_FDCWD;
    fs::path target = wanted;
    for (int tries = 0; tries < 8; ++tries) {
        const fs::path from = by_name ? staged.filename() : staged;
        const fs::path to = by_name ? target.filename() : target;
        if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno != EEXIST) return fail(CoreError::io_errno(errno));
        auto free_name = pack::unique_path(wanted);
        if (!free_name) return fail(free_name.error());
        target = std::move(*free_name);
    }
    return fail(CoreError::io(fmt::format("no free name for {}", wanted.string())));
}

}  // namespace

Result<fs::path> move_into_place(const fs::path& staged, const fs::path& wanted) {
    return rename_without_replacing(AT_FDCWD, staged, wanted);
}

Result<fs::path> move_into_held_folder(const Descriptor& folder, const fs::path& staged, const fs::path& wanted) {
    if (!folder.valid()) return fail(CoreError::io_errno(EBADF));
    return rename_without_replacing(folder.get(), staged, wanted);
}

}  // namespace glint::app
