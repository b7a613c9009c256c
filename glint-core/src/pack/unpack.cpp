#include "glint/pack/unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

// Walks down from the destination one segment at a time, holding each
// folder open, so that no later change of a path can redirect the write.
Result<void> write_entry(int destination_fd, const fs::path& destination, const std::vector<std::string>& segments,
                         const std::function<Result<void>(int)>& write_bytes) {
    Descriptor held;  // the current folder, once below the destination
    int folder = destination_fd;
    fs::path shown = destination;
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
        const std::string& name = segments[i];
        shown /= name;
        auto found = look_at(folder, name);
        if (!found) return fail(found.error());
        switch (*found) {
            case Found::Link: return fail(CoreError::symlink_escape(shown.string()));
            case Found::Other: return fail(CoreError::hostile_path(shown.string()));
            case Found::Folder: break;
            case Found::Nothing: {
                if (::mkdirat(folder, name.c_str(), 0777) != 0) return fail(CoreError::io_errno(errno));
                auto made = look_at(folder, name);
                if (!made) return fail(made.error());
                if (*made == Found::Link) return fail(CoreError::symlink_escape(shown.string()));
                break;
            }
        }
        auto next = open_folder(folder, name, shown);
        if (!next) return fail(next.error());
        held = std::move(*next);
        folder = held.get();
    }

    const std::string& name = segments.back();
    shown /= name;
    auto found = look_at(folder, name);
    if (!found) return fail(found.error());
    if (*found == Found::Link) return fail(CoreError::symlink_escape(shown.string()));
    if (*found != Found::Nothing) return fail(CoreError::would_overwrite(shown.string()));

    // The parent is the folder held open above: opened without following
    // links, it cannot have turned into one.
    Descriptor file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.valid()) return fail(CoreError::io_errno(errno));
    auto written = write_bytes(file.get());
    if (written) written = file.close();
    // A file that could not be written whole (a full disk) is not left behind.
    if (!written) ::unlinkat(folder, name.c_str(), 0);
    return written;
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
        auto normalised = received_entry_path(entry.path);
        if (!normalised) return fail(normalised.error());
        const std::vector<std::string> segments = segments_of(*normalised);
        for (const std::string& segment : segments) {
            if (segment.empty() || segment == "." || segment == ".." || segment.find('/') != std::string::npos)
                return fail(CoreError::hostile_path(entry.path));
        }
        if (auto written =
                write_entry(destination_fd->get(), destination, segments, [&](int fd) { return write(entry, fd); });
            !written)
            return written;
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
