#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "glint/base/core_error.hpp"
#include "glint/pack/pack.hpp"

namespace glint::pack {

// The last component of a path as UTF-8 (invalid sequences replaced);
// absent when the path has none (a root, "..", or nothing).
std::optional<std::string> own_name(const std::filesystem::path& path);

// Orders paths component by component, each compared by its bytes.
bool path_before(const std::filesystem::path& a, const std::filesystem::path& b);

// Entry names as gathering gives them out: a ":" (refused by
// safe_relative_path, and common in Linux file names such as
// "12:30:05.png") becomes "_", and a path already given out gets " (2)",
// " (3)", ... before the extension of its last component, so that no entry
// hides another on the receiving side. Counts the names it changed.
class EntryNames {
public:
    Result<std::string> claim(std::string_view wanted);
    std::uint64_t renamed() const { return renamed_; }

private:
    std::set<std::string> taken_;
    std::uint64_t renamed_ = 0;
};

// Gathered files on their way into a pack: file i becomes the entry
// `entry_path(i)` as EntryNames gives it out; `renamed`, when given,
// receives the number of names changed.
struct GatheredFiles {
    PayloadKind kind = PayloadKind::Tree;
    std::optional<std::string> name;
    const std::vector<std::filesystem::path>& files;
    const std::function<Result<std::string>(std::size_t)>& entry_path;
    std::uint64_t* renamed = nullptr;
};

// Turns gathered files into a pack: read whole into memory (pack_files), or
// streamed into a file (pack_file_writer.hpp).
using PackMaker = std::function<Result<BuiltPack>(const GatheredFiles&, const PackOptions&)>;
PackMaker pack_in_memory();

// A Tree pack of the given files under `folder`: sorted, named by their
// normalised relative paths, read whole into one payload.
Result<BuiltPack> pack_folder_files(const std::filesystem::path& folder, std::vector<std::filesystem::path> files,
                                    std::optional<std::string> name, const PackOptions& options,
                                    std::uint64_t* renamed = nullptr, const PackMaker& make = pack_in_memory());

// The total size of the files (as their metadata says, links not followed),
// refused before reading when it passes the gathering limit.
Result<std::uint64_t> check_gathered_size(const std::vector<std::filesystem::path>& files, std::uint64_t limit);

// A Tree pack of `files`, in this order, read whole into one payload after
// their total is checked against the gathering limit; file i becomes the
// entry named `entry_path(i)` as EntryNames gives it out; `renamed`, when
// given, receives the number of names changed.
Result<BuiltPack> pack_files(const std::vector<std::filesystem::path>& files,
                             const std::function<Result<std::string>(std::size_t)>& entry_path,
                             std::optional<std::string> name, const PackOptions& options,
                             std::uint64_t* renamed = nullptr);

// Packs one path: a folder as a Tree, a file as File or as one of the text
// kinds (always in memory).
Result<BuiltPack> pack_path(const std::filesystem::path& path, PayloadKind kind, const PackOptions& options = {},
                            std::uint64_t* renamed = nullptr, const PackMaker& make = pack_in_memory());

}  // namespace glint::pack
