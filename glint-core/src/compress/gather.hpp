#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compress/pack.hpp"
#include "core_error.hpp"

namespace glint {

// ".git", "Thumbs.db" and "node_modules", ignoring ASCII case: never packed.
bool is_junk_name(std::string_view name);

// The user's extra exclusions: "*part*" matches inside a name, anything
// else the whole name, both ignoring ASCII case; blank ones are ignored.
bool is_excluded_name(std::string_view name, std::span<const std::string> exclusions);

// True when at least one exclusion is not blank.
bool has_exclusions(std::span<const std::string> exclusions);

// Appends every file under `folder` to `files`, leaving out junk names and
// links (each adds one to `skipped`). A folder that cannot be listed fails.
Result<void> walk_folder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& files,
                         std::uint64_t& skipped);

// Counts what a folder pack would hold: kept files and skipped entries
// (junk, excluded, unreadable or links). Unlistable folders are passed over.
void count_folder(const std::filesystem::path& folder, std::span<const std::string> exclusions,
                  std::uint64_t& skipped, std::uint64_t& files);

// Appends the kept files, by the same rules as count_folder.
void collect_folder(const std::filesystem::path& folder, std::span<const std::string> exclusions,
                    std::vector<std::filesystem::path>& files);

// Packs one path: a folder as a Tree, a file as File or as one of the text kinds.
Result<BuiltPack> pack_path(const std::filesystem::path& path, PayloadKind kind, const PackOptions& options = {});

// What the user picked to send.
struct Selection {
    std::vector<std::filesystem::path> paths;
    bool folder_pick = false;
    std::vector<std::string> extra_excludes;
};

// A selection packed, with what the send screen shows about it.
struct PackedSelection {
    BuiltPack pack;
    std::string title;
    std::uint64_t file_count = 0;
    std::uint64_t skipped_count = 0;
};

// Packs a selection (one file, several files or a folder). Failures are the
// text the send screen shows.
std::expected<PackedSelection, std::string> pack_selection(const Selection& selection);

}  // namespace glint
