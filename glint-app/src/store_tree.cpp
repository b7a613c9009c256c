/*
 * Walks the store's folders through directory descriptors, stepping below a folder only with
 * openat and flags that refuse links and non-folders. Listings come back sorted, so removals and
 * file lists follow a fixed order whatever readdir returns. Recursive removal and file collection
 * both stop descending at kMaxDepth levels. Only the base path given to open_folder is opened by
 * path, and links are followed there.
 */
#include "store_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace glint::app::store_tree {

namespace {

namespace fs = std::filesystem;

// O_NOFOLLOW makes openat fail when the last name is a link. O_DIRECTORY makes it fail on anything
// that is not a folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper trees are left as they are: every level holds a descriptor open.
constexpr int kMaxDepth = 64;

std::optional<Descriptor> open_below(int parent, const std::string& name) {
    Descriptor folder(::openat(parent, name.c_str(), kFolderFlags));
    if (!folder.valid()) return std::nullopt;
    return folder;
}

// Removes depth first: a folder's entries go before the folder itself. A link is unlinked by its
// own name and never entered.
void remove_at(int folder, const std::string& name, int depth) {
    if (!is_real_folder(folder, name)) {
        ::unlinkat(folder, name.c_str(), 0);
        return;
    }
    // Past the depth limit the folder is left in place. Its parents' AT_REMOVEDIR calls then fail
    // on a non-empty folder, and those failures are ignored.
    if (depth >= kMaxDepth) return;
    if (auto below = open_below(folder, name)) {
        for (const std::string& entry : entry_names(below->get())) remove_at(below->get(), entry, depth + 1);
    }
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
}

// Stats entries without following links, so only real regular files are recorded, each with its
// path relative to the starting folder. Folders past the depth limit are skipped silently.
void collect_files(int folder, const fs::path& prefix, int depth, std::vector<KeptFile>& out) {
    for (const std::string& name : entry_names(folder)) {
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode)) {
            out.push_back({prefix / name, static_cast<std::uint64_t>(info.st_size)});
        } else if (S_ISDIR(info.st_mode) && depth < kMaxDepth) {
            if (auto below = open_below(folder, name)) collect_files(below->get(), prefix / name, depth + 1, out);
        }
    }
}

}  // namespace

// Every name below the base must open as a real folder. The first missing name, link or non-folder
// gives nullopt.
std::optional<Descriptor> open_folder(const fs::path& base, std::initializer_list<std::string_view> names) {
    Descriptor folder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return std::nullopt;
    for (std::string_view name : names) {
        auto below = open_below(folder.get(), std::string(name));
        if (!below) return std::nullopt;
        folder = std::move(*below);
    }
    return folder;
}

std::optional<Descriptor> open_or_make_folder(int parent, const std::string& name) {
    struct stat info {};
    // A link in the way would make mkdirat fail with EEXIST and then fail to open under
    // O_NOFOLLOW. Removing the link first lets a real folder take its place.
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
        ::unlinkat(parent, name.c_str(), 0);
    // EEXIST is accepted. If the existing entry is a file, open_below still fails and nullopt
    // comes back.
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    return open_below(parent, name);
}

int make_folder(int parent, const std::string& name) { return ::mkdirat(parent, name.c_str(), 0700) == 0 ? 0 : errno; }

std::vector<std::string> entry_names(int folder) {
    std::vector<std::string> names;
    // fdopendir takes the descriptor it is given: hand it a copy.
    const int copy = ::openat(folder, ".", kFolderFlags);
    // An unreadable folder lists as empty rather than failing.
    if (copy < 0) return names;
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    // Sorted so callers see the same order on every run.
    std::ranges::sort(names);
    return names;
}

bool is_real_folder(int folder, const std::string& name) {
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

void remove_entry(int folder, const std::string& name) { remove_at(folder, name, 0); }

bool move_entry(int from, int to, const std::string& name) {
    return ::renameat(from, name.c_str(), to, name.c_str()) == 0;
}

std::vector<KeptFile> regular_files(int folder) {
    std::vector<KeptFile> files;
    collect_files(folder, {}, 0, files);
    // Collection already goes folder by folder in sorted order. This final sort orders the whole
    // list by relative path.
    std::ranges::sort(files, {}, &KeptFile::relative);
    return files;
}

}  // namespace glint::app::store_tree
