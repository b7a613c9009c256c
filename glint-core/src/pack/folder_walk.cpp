#include "glint/pack/folder_walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>

#include "glint/base/ascii.hpp"
#include "glint/base/utf8_text.hpp"

namespace glint::pack {

namespace {

enum class OnUnlistable { Fail, PassOver };

// The visiting rules shared by the core walk and the two counting passes.
struct WalkRules {
    std::span<const std::string> exclusions;  // empty for the core walk
    OnUnlistable on_unlistable;
};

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

// Lists one folder: entries that are kept go to `on_file` or onto `pending`
// (folders); the others add to `skipped`.
Result<void> visit_one_folder(const std::filesystem::path& folder, const WalkRules& rules,
                              std::vector<std::filesystem::path>& pending, std::uint64_t& skipped,
                              const std::function<void(std::filesystem::path)>& on_file) {
    Directory dir(folder);
    if (!dir.get()) return fail(CoreError::io_errno(errno));
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return fail(CoreError::io_errno(errno));
            return {};
        }
        const std::string_view raw_name = entry->d_name;
        if (raw_name == "." || raw_name == "..") continue;
        const std::string name = utf8::lossy(raw_name);
        if (is_junk_name(name) || is_excluded_name(name, rules.exclusions)) {
            ++skipped;
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            S_ISLNK(info.st_mode)) {
            ++skipped;  // unreadable, or a link, which is never followed
            continue;
        }
        std::filesystem::path child = folder / std::string(raw_name);
        if (S_ISDIR(info.st_mode)) {
            pending.push_back(std::move(child));
        } else {
            on_file(std::move(child));
        }
    }
}

// Walks the whole tree with a list of folders still to visit, so that a
// deep tree cannot exhaust the stack.
Result<void> visit_tree(const std::filesystem::path& folder, const WalkRules& rules, std::uint64_t& skipped,
                        const std::function<void(std::filesystem::path)>& on_file) {
    std::vector<std::filesystem::path> pending{folder};
    while (!pending.empty()) {
        const std::filesystem::path next = std::move(pending.back());
        pending.pop_back();
        auto listed = visit_one_folder(next, rules, pending, skipped, on_file);
        if (!listed && rules.on_unlistable == OnUnlistable::Fail) return listed;
    }
    return {};
}

}  // namespace

bool is_junk_name(std::string_view name) {
    constexpr std::array<std::string_view, 3> kJunk = {".git", "Thumbs.db", "node_modules"};
    return std::ranges::any_of(kJunk, [&](std::string_view j) { return equals_ignoring_ascii_case(name, j); });
}

bool is_excluded_name(std::string_view name, std::span<const std::string> exclusions) {
    for (const std::string& raw : exclusions) {
        const std::string_view exclusion = utf8::trim(raw);
        if (exclusion.empty()) continue;
        if (exclusion.size() >= 2 && exclusion.front() == '*' && exclusion.back() == '*') {
            const std::string inner = ascii_lowered(exclusion.substr(1, exclusion.size() - 2));
            if (ascii_lowered(name).find(inner) != std::string::npos) return true;
        } else if (equals_ignoring_ascii_case(name, exclusion)) {
            return true;
        }
    }
    return false;
}

bool has_exclusions(std::span<const std::string> exclusions) {
    return std::ranges::any_of(exclusions, [](const std::string& e) { return !utf8::trim(e).empty(); });
}

Result<void> walk_folder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files,
                         std::uint64_t& skipped) {
    return visit_tree(folder, {.exclusions = {}, .on_unlistable = OnUnlistable::Fail}, skipped,
                      [&](std::filesystem::path file) { files.push_back(std::move(file)); });
}

void count_folder(const std::filesystem::path& folder, std::span<const std::string> exclusions,
                  std::uint64_t& skipped, std::uint64_t& files) {
    (void)visit_tree(folder, {.exclusions = exclusions, .on_unlistable = OnUnlistable::PassOver}, skipped,
                     [&](std::filesystem::path) { ++files; });
}

void collect_folder(const std::filesystem::path& folder, std::span<const std::string> exclusions,
                    std::vector<std::filesystem::path>& files) {
    std::uint64_t ignored = 0;
    (void)visit_tree(folder, {.exclusions = exclusions, .on_unlistable = OnUnlistable::PassOver}, ignored,
                     [&](std::filesystem::path file) { files.push_back(std::move(file)); });
}

}  // namespace glint::pack
