#include "glint/pack/unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "glint/base/descriptor.hpp"
#include "glint/base/posix_io.hpp"
#include "glint/pack/entry_ranges.hpp"
#include "glint/pack/naming.hpp"
#include "pack/unpack_entries.hpp"

namespace glint::pack {

namespace {

namespace fs = std::filesystem;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

enum class Found { Nothing, Link, Folder, Other };

Result<Found> look_at(int parent, const std::string& name) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return Found::Nothing;
        return fail(CoreError::io_errno(errno));
    }
    if (S_ISLNK(info.st_mode)) return Found::Link;
    if (S_ISDIR(info.st_mode)) return Found::Folder;
    return Found::Other;
}

// Opens a folder that must not be a link; a link planted since it was
// looked at is refused by O_NOFOLLOW.
Result<Descriptor> open_folder(int parent, const std::string& name, const fs::path& shown) {
    Descriptor folder(::openat(parent, name.c_str(), kFolderFlags));
    if (!folder.valid()) {
        if (errno == ELOOP) return fail(CoreError::symlink_escape(shown.string()));
        if (errno == ENOTDIR) return fail(CoreError::hostile_path(shown.string()));
        return fail(CoreError::io_errno(errno));
    }
    return folder;
}

Result<Descriptor> open_destination(const fs::path& destination) {
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) return fail(CoreError::io(error.message()));
    struct stat info {};
    if (::lstat(destination.c_str(), &info) != 0) return fail(CoreError::io_errno(errno));
    if (S_ISLNK(info.st_mode)) return fail(CoreError::symlink_escape(destination.string()));
    return open_folder(AT_FDCWD, destination.string(), destination);
}

std::vector<std::string> segments_of(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        segments.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return segments;
}

// A folder reached below the destination: held open once below it.
struct Reached {
    Descriptor held;
    int fd = -1;
    fs::path shown;
};

// Walks down from the destination through the first `depth` segments, one
// at a time, creating missing folders and holding each open, so that no
// later change of a path can redirect a write below it.
Result<Reached> descend(int destination_fd, const fs::path& destination, const std::vector<std::string>& segments,
                        std::size_t depth) {
    Reached at{.fd = destination_fd, .shown = destination};
    for (std::size_t i = 0; i < depth; ++i) {
        const std::string& name = segments[i];
        at.shown /= name;
        auto found = look_at(at.fd, name);
        if (!found) return fail(found.error());
        switch (*found) {
            case Found::Link: return fail(CoreError::symlink_escape(at.shown.string()));
            case Found::Other: return fail(CoreError::hostile_path(at.shown.string()));
            case Found::Folder: break;
            case Found::Nothing: {
                if (::mkdirat(at.fd, name.c_str(), 0777) != 0) return fail(CoreError::io_errno(errno));
                auto made = look_at(at.fd, name);
                if (!made) return fail(made.error());
                if (*made == Found::Link) return fail(CoreError::symlink_escape(at.shown.string()));
                break;
            }
        }
        auto next = open_folder(at.fd, name, at.shown);
        if (!next) return fail(next.error());
        at.held = std::move(*next);
        at.fd = at.held.get();
    }
    return at;
}

// The permission bits a new file is created with, before the umask: an
// executable bit in the manifest's mode gives every executable bit the
// umask leaves, as a file made by a compiler would; nothing else of the
// mode is used, so a file never arrives set-user-ID, shared or private.
mode_t creation_mode(const PackEntry& entry) { return entry.mode && (*entry.mode & S_IXUSR) ? 0777 : 0666; }

// The modification time the manifest gives; the access time becomes now.
Result<void> restore_mtime(int fd, const PackEntry& entry) {
    if (!entry.mtime) return {};
    const std::array<timespec, 2> times = {
        timespec{.tv_sec = 0, .tv_nsec = UTIME_NOW},
        timespec{.tv_sec = static_cast<time_t>(*entry.mtime), .tv_nsec = 0},
    };
    if (::futimens(fd, times.data()) != 0) return fail(CoreError::io_errno(errno));
    return {};
}

Result<void> write_entry(int destination_fd, const fs::path& destination, const std::vector<std::string>& segments,
                         const PackEntry& entry, const std::function<Result<void>(int)>& write_bytes) {
    auto reached = descend(destination_fd, destination, segments, segments.size() - 1);
    if (!reached) return fail(reached.error());
    const int folder = reached->fd;
    fs::path& shown = reached->shown;
    const std::string& name = segments.back();
    shown /= name;
    auto found = look_at(folder, name);
    if (!found) return fail(found.error());
    if (*found == Found::Link) return fail(CoreError::symlink_escape(shown.string()));
    if (*found != Found::Nothing) return fail(CoreError::would_overwrite(shown.string()));

    // The parent is the folder held open above: opened without following
    // links, it cannot have turned into one.
    // O_EXCL: the file is new, so the bits given here are the user's own
    // file's, and nothing already there changes mode.
    Descriptor file(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creation_mode(entry)));
    if (!file.valid()) return fail(CoreError::io_errno(errno));
    auto written = write_bytes(file.get());
    if (written) written = restore_mtime(file.get(), entry);
    if (written) written = file.close();
    // A file that could not be written whole (a full disk) is not left behind.
    if (!written) ::unlinkat(folder, name.c_str(), 0);
    return written;
}

// The path's segments, each one name below the folder before it.
Result<std::vector<std::string>> checked_segments(const std::string& path) {
    auto normalised = received_entry_path(path);
    if (!normalised) return fail(normalised.error());
    std::vector<std::string> segments = segments_of(*normalised);
    for (const std::string& segment : segments) {
        if (segment.empty() || segment == "." || segment == ".." || segment.find('/') != std::string::npos)
            return fail(CoreError::hostile_path(path));
    }
    return segments;
}

// Refuses entries that together need more than the file system holding
// `folder` has free, before the first is written.
Result<void> check_room(int folder, const std::vector<PackEntry>& entries) {
    struct statvfs space {};
    if (::fstatvfs(folder, &space) != 0) return {};  // unknown: the writes will tell
    std::uint64_t needed = 0;
    for (const PackEntry& entry : entries) needed += entry.size;  // ranges checked: no overflow
    const std::uint64_t free_bytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (needed > free_bytes) return fail(CoreError::io_errno(ENOSPC));
    return {};
}

}  // namespace

Result<void> unpack_entries(const Manifest& manifest, std::uint64_t payload_len, const fs::path& destination,
                            const EntryWriter& write) {
    const std::vector<PackEntry>& entries = manifest.entries;
    if (auto ranges = check_entry_ranges(entries, payload_len); !ranges) return ranges;
    auto destination_fd = open_destination(destination);
    if (!destination_fd) return fail(destination_fd.error());
    if (auto room = check_room(destination_fd->get(), entries); !room) return room;

    for (const PackEntry& entry : entries) {
        auto segments = checked_segments(entry.path);
        if (!segments) return fail(segments.error());
        if (auto written = write_entry(destination_fd->get(), destination, *segments, entry,
                                       [&](int fd) { return write(entry, fd); });
            !written)
            return written;
    }
    // After the files, so that a folder the files already made is simply there.
    for (const std::string& folder : manifest.empty_folders) {
        auto segments = checked_segments(folder);
        if (!segments) return fail(segments.error());
        if (auto made = descend(destination_fd->get(), destination, *segments, segments->size()); !made)
            return fail(made.error());
    }
    return {};
}

Result<Manifest> unpack_to_dir(ByteView pack, const fs::path& destination) {
    auto contents = read_pack(pack);
    if (!contents) return fail(contents.error());
    if (auto unpacked = unpack_contents(*contents, destination); !unpacked) return fail(unpacked.error());
    return std::move(contents->manifest);
}

Result<void> unpack_contents(const PackContents& contents, const fs::path& destination) {
    const Bytes& payload = contents.payload;
    return unpack_entries(contents.manifest, payload.size(), destination, [&](const PackEntry& entry, int fd) {
        return write_all(fd, ByteView(payload).subspan(entry.offset, entry.size));
    });
}

}  // namespace glint::pack
