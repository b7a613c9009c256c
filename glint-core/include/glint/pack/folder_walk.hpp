#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glint/base/core_error.hpp"

namespace glint::pack {

// ".git", "Thumbs.db" and "node_modules", ignoring ASCII case: never packed.
bool is_junk_name(std::string_view name);

// Names the user leaves out of a pack, in one of two styles.
class Exclusions {
public:
    // No exclusions.
    Exclusions() = default;

    // The names to skip kept in the window's settings: "*part*" matches inside
    // a name, anything else the whole name, both ignoring ASCII case; blank
    // ones are ignored. Stored settings keep this meaning.
    static Exclusions saved_names(std::vector<std::string> names);

    // Shell patterns as tar and rsync take them (`*`, `?`, `[...]`, case
    // counts). A pattern without "/" is matched against the last part of
    // each path, at any depth; one with "/" against the path below the packed
    // folder, or any tail of it that starts a part ("/" first anchors it to
    // the top). A "/" at the end matches folders only. `*` never crosses "/".
    static Exclusions shell_patterns(std::vector<std::string> patterns);

    const std::vector<std::string>& patterns() const { return patterns_; }
    // True when some pattern can match.
    bool any() const;

    // The first pattern that leaves out the entry at `path` ("/"-separated,
    // below the packed folder, its last part being its name), if any.
    std::optional<std::size_t> match(std::string_view path, bool is_folder) const;

private:
    enum class Style { SavedNames, ShellPatterns };
    Style style_ = Style::SavedNames;
    std::vector<std::string> patterns_;
};

// Why an entry was left out of a pack.
enum class SkipReason {
    Junk,  // one of the names never packed (is_junk_name)
    Excluded,  // matched one of the user's exclusions
    Link,  // a symbolic link: links inside a folder are never followed
    Unreadable,  // could not be looked at or opened, or (a folder) listed
    Special,  // a named pipe, socket or device: no contents to pack
};

struct SkippedEntry {
    std::string path;  // below the packed folder, "/"-separated (UTF-8, invalid bytes replaced)
    SkipReason reason = SkipReason::Junk;
    std::size_t pattern = 0;  // Excluded: which of the exclusions' patterns
    bool is_folder = false;  // left out whole, with everything in it
};

// What to do with a folder inside the walk that cannot be listed.
enum class OnUnlistable { Fail, PassOver };

struct WalkOptions {
    Exclusions exclusions;
    OnUnlistable on_unlistable = OnUnlistable::Fail;
};

// The files a folder pack holds, and what it leaves out.
struct FolderWalk {
    std::vector<std::filesystem::path> files;
    std::vector<SkippedEntry> skipped;
    // Folders below the walked one holding nothing that is packed,
    // "/"-separated, with their names' bytes as found (EntryNames makes
    // them entry paths); their parents are implied.
    std::vector<std::string> empty_folders;
};

// Walks every file under `folder`, leaving out junk names, excluded names
// (a folder with everything in it), links, special files and files that do
// not open for reading; each one left out is listed once. A folder that cannot
// be listed fails the walk, or with
// `OnUnlistable::PassOver` is listed as skipped (`folder` itself always fails).
Result<FolderWalk> walk_folder(const std::filesystem::path& folder, const WalkOptions& options = {});

}  // namespace glint::pack
