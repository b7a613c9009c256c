#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "glint/base/core_error.hpp"

namespace glint::pack {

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

}  // namespace glint::pack
