/*
 * Walks a folder tree without recursion and sorts what it finds into files to pack, empty folders,
 * and skipped entries with a reason. walk_folder keeps a stack of PendingFolder and hands each one
 * to visit_one_folder, which lists it and pushes its subfolders back onto that same stack. Each
 * entry goes through a fixed order of tests: junk name, exclusion, unreadable or link, special
 * file, and for files an open test. Exclusions holds either saved names or shell patterns, and
 * match reports the index of the first pattern that hits. A folder that cannot be listed is either
 * skipped or ends the walk, depending on options.on_unlistable.
 */
#include "glint/pack/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>

#include "glint/base/ascii.hpp"
#include "glint/base/utf8_text.hpp"

namespace glint::pack {

namespace {

// Owns a DIR handle from opendir and closes it when destroyed, so every return from
// visit_one_folder releases it. Copying is deleted so closedir runs once; get() is null when
// opendir failed.
class Directory {
public:
    explicit Directory(const std::filesystem::path& path) : dir_(::opendir(path.c_str())) {}
    ~Directory() {
        if (dir_) ::closedir(dir_);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    DIR* get() const { return dir_; }

private:
    DIR* dir_;
};

// Whether the file at `name` in the folder `dir` opens for reading. Opening
// is the only sure test: permission bits say nothing for root, and some
// system files refuse every read whatever their bits.
bool opens_for_reading(int dir, const char* name) {
    // O_NOFOLLOW makes a link in the last part fail the open rather than be followed, and
    // O_NONBLOCK keeps the open itself from waiting.
    const int file = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (file < 0) return false;
    ::close(file);
    return true;
}

// A folder waiting to be listed. `relative` is built from lossy UTF-8 names and is used for
// matching and skip records, while `found` keeps the raw bytes and is what goes into
// empty_folders.
struct PendingFolder {
    std::filesystem::path path;
    std::string relative;  // "" for the walked folder itself
    std::string found;  // `relative` with the names' bytes as the file system has them
};

// With no parent the name stands alone: joined("", "a") is "a", and joined("a", "b") is "a/b".
std::string joined(const std::string& parent, std::string_view name) {
    return parent.empty() ? std::string(name) : parent + "/" + std::string(name);
}

// Lists one folder: files go to `walk.files`, folders onto `pending`, and
// whatever is left out to `walk.skipped`.
Result<void> visit_one_folder(const PendingFolder& folder, const WalkOptions& options,
                              std::vector<PendingFolder>& pending, FolderWalk& walk) {
    Directory dir(folder.path);
    if (!dir.get()) return fail(CoreError::io_errno(errno));
    bool holds_any = false;  // a file or a folder to visit
    for (;;) {
        // readdir returns null both at the end and on an error, so errno is cleared first to tell
        // the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return fail(CoreError::io_errno(errno));
            // The walked folder itself has an empty `found`, so it is not listed as empty. A
            // subfolder whose entries were all skipped does count as empty.
            if (!holds_any && !folder.found.empty()) walk.empty_folders.push_back(folder.found);
            return {};
        }
        const std::string_view raw_name = entry->d_name;
        if (raw_name == "." || raw_name == "..") continue;
        // The lossy name is used only for matching and reporting; the disk path and `found` keep
        // raw_name so the real entry can still be reached.
        const std::string name = utf8::lossy(raw_name);
        std::string relative = joined(folder.relative, name);
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW stats a link itself, so S_ISLNK can catch it below. If the stat
        // fails, `looked` is false and the entry is treated as no folder.
        const bool looked = ::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        const bool is_folder = looked && S_ISDIR(info.st_mode);
        // Junk is tested before the exclusions, so a junk name is reported as Junk with pattern
        // index 0 even when a pattern would also match.
        if (is_junk_name(name)) {
            walk.skipped.push_back({std::move(relative), SkipReason::Junk, 0, is_folder});
            continue;
        }
        // is_folder is passed so a pattern that ends in "/" can hit folders alone.
        if (const auto pattern = options.exclusions.match(relative, is_folder)) {
            walk.skipped.push_back({std::move(relative), SkipReason::Excluded, *pattern, is_folder});
            continue;
        }
        // A failed stat is recorded as Unreadable, a link as Link.
        if (!looked || S_ISLNK(info.st_mode)) {
            // A link is never followed: it could lead anywhere.
            walk.skipped.push_back({std::move(relative), looked ? SkipReason::Link : SkipReason::Unreadable, 0, false});
            continue;
        }
        if (!is_folder && !S_ISREG(info.st_mode)) {
            // Reading a pipe, socket or device would wait on a writer or
            // read without end; a pack holds what files hold.
            walk.skipped.push_back({std::move(relative), SkipReason::Special, 0, false});
            continue;
        }
        // Set before the open test, so a file that then fails to open still keeps its folder from
        // counting as empty.
        holds_any = true;
        std::filesystem::path child = folder.path / std::string(raw_name);
        if (is_folder) {
            // walk_folder takes from the back of `pending`, so this subfolder is listed before its
            // older siblings: a depth-first order.
            pending.push_back({std::move(child), std::move(relative), joined(folder.found, raw_name)});
        } else if (!opens_for_reading(::dirfd(dir.get()), entry->d_name)) {
            walk.skipped.push_back({std::move(relative), SkipReason::Unreadable, 0, false});
        } else {
            walk.files.push_back(std::move(child));
        }
    }
}

// Matches a shell pattern against a whole path or name; `*` does not cross "/".
bool shell_match(const std::string& pattern, const std::string& text) {
    return ::fnmatch(pattern.c_str(), text.c_str(), FNM_PATHNAME) == 0;
}

bool shell_pattern_matches(std::string_view raw, std::string_view path, bool is_folder) {
    std::string pattern(raw);
    bool folders_only = false;
    // The size check keeps a lone "/" as it is rather than emptying it.
    while (pattern.size() > 1 && pattern.back() == '/') {
        pattern.pop_back();
        folders_only = true;
    }
    if (folders_only && !is_folder) return false;
    const std::string whole(path);
    if (pattern.find('/') == std::string::npos) {
        const std::size_t slash = whole.rfind('/');
        return shell_match(pattern, slash == std::string::npos ? whole : whole.substr(slash + 1));
    }
    if (pattern.front() == '/') return shell_match(pattern.substr(1), whole);
    for (std::size_t start = 0;;) {
        if (shell_match(pattern, whole.substr(start))) return true;
        const std::size_t slash = whole.find('/', start);
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

// Saved names are trimmed and compared with the last part of the path, ignoring ASCII case. A name
// wrapped in stars means "contains": "*cache*" matches "MyCache.tmp", because "mycache.tmp"
// contains "cache".
bool saved_name_matches(std::string_view raw, std::string_view path) {
    const std::string_view exclusion = utf8::trim(raw);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (exclusion.size() >= 2 && exclusion.front() == '*' && exclusion.back() == '*') {
        const std::string inner = ascii_lowered(exclusion.substr(1, exclusion.size() - 2));
        return ascii_lowered(name).find(inner) != std::string::npos;
    }
    return equals_ignoring_ascii_case(name, exclusion);
}

}  // namespace

// Compared ignoring ASCII case, so ".GIT" and "THUMBS.DB" are junk too.
bool is_junk_name(std::string_view name) {
    constexpr std::array<std::string_view, 3> kJunk = {".git", "Thumbs.db", "node_modules"};
    return std::ranges::any_of(kJunk, [&](std::string_view j) { return equals_ignoring_ascii_case(name, j); });
}

Exclusions Exclusions::saved_names(std::vector<std::string> names) {
    Exclusions made;
    made.style_ = Style::SavedNames;
    made.patterns_ = std::move(names);
    return made;
}

Exclusions Exclusions::shell_patterns(std::vector<std::string> patterns) {
    Exclusions made;
    made.style_ = Style::ShellPatterns;
    made.patterns_ = std::move(patterns);
    return made;
}

// Blank patterns do not count, and match skips them, so a list made only of blanks excludes
// nothing. Saved names are trimmed first; shell patterns only need to be non-empty.
bool Exclusions::any() const {
    if (style_ == Style::ShellPatterns) {
        return std::ranges::any_of(patterns_, [](const std::string& p) { return !p.empty(); });
    }
    return std::ranges::any_of(patterns_, [](const std::string& p) { return !utf8::trim(p).empty(); });
}

// Blank patterns are skipped but keep their place, so the index returned points into the list the
// caller gave.
std::optional<std::size_t> Exclusions::match(std::string_view path, bool is_folder) const {
    for (std::size_t i = 0; i < patterns_.size(); ++i) {
        const std::string& pattern = patterns_[i];
        const bool matched = style_ == Style::ShellPatterns
                                 ? !pattern.empty() && shell_pattern_matches(pattern, path, is_folder)
                                 : !utf8::trim(pattern).empty() && saved_name_matches(pattern, path);
        if (matched) return i;
    }
    return std::nullopt;
}

Result<FolderWalk> walk_folder(const std::filesystem::path& folder, const WalkOptions& options) {
    FolderWalk walk;
    // A list of folders still to visit, so that a deep tree cannot exhaust the stack.
    std::vector<PendingFolder> pending{{folder, "", ""}};
    while (!pending.empty()) {
        // Moved out and popped before the visit, because visit_one_folder pushes new folders onto
        // `pending`.
        const PendingFolder next = std::move(pending.back());
        pending.pop_back();
        auto listed = visit_one_folder(next, options, pending, walk);
        if (listed) continue;
        // Failing to list the walked folder itself ends the walk whatever the option says; a
        // subfolder that fails is recorded as an unreadable folder and the walk goes on.
        if (next.relative.empty() || options.on_unlistable == OnUnlistable::Fail) return fail(listed.error());
        walk.skipped.push_back({next.relative, SkipReason::Unreadable, 0, true});
    }
    return walk;
}

}  // namespace glint::pack
