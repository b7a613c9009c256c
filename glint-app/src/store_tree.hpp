#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glint/base/descriptor.hpp"

// The recent store's folders, walked by descriptors without following links:
// a link (or anything else that is not a real folder) where the store keeps
// its folders is foreign, never entered or listed; at most the link itself
// is removed. The configuration folder itself may be a link: the user chose
// where it lives.
namespace glint::app::store_tree {

// Opens `base`, then each of `names` below it, which must be real folders.
std::optional<Descriptor> open_folder(const std::filesystem::path& base, std::initializer_list<std::string_view> names);

// The same with `name` made first when it is missing; a link in its place
// is removed and a real folder made instead.
std::optional<Descriptor> open_or_make_folder(int parent, const std::string& name);

// Makes a new folder `name`: 0, or the errno of the failure (EEXIST when
// anything has that name already).
int make_folder(int parent, const std::string& name);

// The names of the entries of a folder, links and files included.
std::vector<std::string> entry_names(int folder);

// Whether `name` in `folder` is a real folder.
bool is_real_folder(int folder, const std::string& name);

// Removes one entry: a real folder with everything in it, without following
// a link anywhere below; a link, a file or anything else just by its name.
// Failures are ignored.
void remove_entry(int folder, const std::string& name);

// Moves one entry from `from` to `to` under the same name.
bool move_entry(int from, int to, const std::string& name);

struct KeptFile {
    std::filesystem::path relative;
    std::uint64_t size = 0;
};

// The regular files below `folder` at any depth, by relative path, sorted;
// links are neither listed nor entered.
std::vector<KeptFile> regular_files(int folder);

}  // namespace glint::app::store_tree
