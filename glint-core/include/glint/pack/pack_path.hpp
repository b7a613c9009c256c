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

// The last component of a path as the file system has it (any bytes);
// absent when the path has none (a root, "..", or nothing).
std::optional<std::string> found_name(const std::filesystem::path& path);

// found_name as UTF-8 (invalid sequences replaced).
std::optional<std::string> own_name(const std::filesystem::path& path);

// Orders paths component by component, each compared by its bytes.
bool path_before(const std::filesystem::path& a, const std::filesystem::path& b);

// A name that could not go into the pack as it was found, and why.
struct RenamedEntry {
    std::string found;  // "/"-separated, the bytes as the file system has them
    std::string given;  // the entry's path in the pack
    bool colon = false;  // held ":"
    bool backslash = false;  // held "\\", which a pack reads as a folder separator
    bool not_utf8 = false;  // was not UTF-8, as every name in a pack is
    bool repeated = false;  // came out the same as a name given out before
};

// Entry names as gathering gives them out, from names as found: invalid
// UTF-8 becomes U+FFFD, a ":" (refused by safe_relative_path, and common in
// Linux file names such as "12:30:05.png") and a "\\" (a separator to every
// reader, so "a\\b.txt" would arrive as a file in a folder "a") become "_",
// and a path already given out gets " (2)", " (3)", ... before the
// extension of its last component, so that no entry hides another on the
// receiving side. Lists each name it changed, so that the sender can say so.
class EntryNames {
public:
    Result<std::string> claim(std::string_view found);
    const std::vector<RenamedEntry>& renamed() const { return renamed_; }

private:
    std::set<std::string> taken_;
    std::vector<RenamedEntry> renamed_;
};

// Gathered files on their way into a pack: file i becomes the entry
// `entry_path(i)` as EntryNames gives it out, then each of `empty_folders`
// (relative paths, "/"-separated) is given out the same way; `renamed`,
// when given, receives the names changed.
struct GatheredFiles {
    PayloadKind kind = PayloadKind::Tree;
    std::optional<std::string> name;
    const std::vector<std::filesystem::path>& files;
    const std::function<Result<std::string>(std::size_t)>& entry_path;
    std::vector<RenamedEntry>* renamed = nullptr;
    const std::vector<std::string>* empty_folders = nullptr;
};

// The metadata a manifest carries for the file at `path` (not followed
// when it is a link): its permission bits and its modification time,
// clamped to what a manifest can hold. Left unset for anything but a
// regular file.
void take_file_metadata(const std::filesystem::path& path, PackEntry& entry);

// The gathered empty folders' entry paths, given out by `names` after the
// files' (so that a folder cannot take a file's name).
Result<std::vector<std::string>> claim_empty_folders(const GatheredFiles& gathered, EntryNames& names);

// Turns gathered files into a pack: read whole into memory (pack_files), or
// streamed into a file (pack_file_writer.hpp).
using PackMaker = std::function<Result<BuiltPack>(const GatheredFiles&, const PackOptions&)>;
PackMaker pack_in_memory();

// A Tree pack of the given files under `folder`, with the empty folders
// found beside them (paths below `folder`): sorted, named by their
// normalised relative paths.
Result<BuiltPack> pack_folder_files(const std::filesystem::path& folder, std::vector<std::filesystem::path> files,
                                    std::vector<std::string> empty_folders, std::optional<std::string> name,
                                    const PackOptions& options, std::vector<RenamedEntry>* renamed = nullptr,
                                    const PackMaker& make = pack_in_memory());

// The total size of the files (as their metadata says, links not followed),
// refused before reading when it passes the gathering limit.
Result<std::uint64_t> check_gathered_size(const std::vector<std::filesystem::path>& files, std::uint64_t limit);

// A Tree pack of the gathered files, in their order, read whole into one
// payload after their total is checked against the gathering limit.
Result<BuiltPack> pack_files(const GatheredFiles& gathered, const PackOptions& options);

// Packs one path: a folder as a Tree, a file as File or as one of the text
// kinds (always in memory).
Result<BuiltPack> pack_path(const std::filesystem::path& path, PayloadKind kind, const PackOptions& options = {},
                            std::vector<RenamedEntry>* renamed = nullptr, const PackMaker& make = pack_in_memory());

}  // namespace glint::pack
