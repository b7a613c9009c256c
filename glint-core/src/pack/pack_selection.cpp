/*
 * Packs what a user picked (one folder, one file or several paths) and returns the pack with a
 * display title, a file count, the renamed entries and what was left out. pack_selection refuses
 * an empty selection; pack_any_selection then routes by the folder_pick flag and, for a lone path,
 * by what it leads to. Several paths become a flat Tree named "files" whose entries are their own
 * names, after junk names, exclusion patterns and regular files that cannot be opened are set
 * aside as skipped. A folder is walked with the selection's exclusions, passing over subfolders it
 * cannot list, and packed through pack_folder_files.
 */
#include "glint/pack/pack_selection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack_path.hpp"

namespace glint::pack {

namespace {

enum class PathType { Folder, File, Other };

// What the path leads to, following a link as a file dialog would.
PathType path_type(const std::filesystem::path& path) {
    struct stat info {};
    // Uses stat, so a link is typed by its target; pack_path later runs lstat on the path itself,
    // so a picked link still ends in symlink_escape there.
    if (::stat(path.c_str(), &info) != 0) return PathType::Other;
    if (S_ISDIR(info.st_mode)) return PathType::Folder;
    if (S_ISREG(info.st_mode)) return PathType::File;
    return PathType::Other;
}

bool opens_for_reading(const std::filesystem::path& path) {
    // Only tests that the open succeeds and closes at once; nothing is read.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0) return false;
    ::close(file);
    return true;
}

bool is_link(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

Result<PackedSelection> pack_single_file(const std::filesystem::path& path, const PackMaker& make) {
    std::vector<RenamedEntry> renamed;
    auto pack = pack_path(path, PayloadKind::File, PackOptions{}, &renamed, make);
    if (!pack) return fail(pack.error());
    // The title falls back to "File" when the path has no own name; the count is one file, none
    // skipped.
    return PackedSelection{std::move(*pack), own_name(path).value_or("File"), 1, 0, std::move(renamed), {}};
}

// Several picked files side by side in a flat folder, in the order picked.
Result<PackedSelection> pack_several_files(const Selection& selection, const PackMaker& make) {
    std::vector<std::filesystem::path> kept;
    // Kept parallel to `kept`: names[i] is the entry name for kept[i].
    std::vector<std::string> names;  // as found, for EntryNames
    std::vector<SkippedEntry> skipped;
    for (const std::filesystem::path& path : selection.paths) {
        // The displayable name is used for junk and exclusion checks and skip records; `found`
        // keeps the raw bytes for the entry name.
        std::string name = own_name(path).value_or("file.bin");
        std::string found = found_name(path).value_or("file.bin");
        const PathType type = path_type(path);
        const bool is_folder = type == PathType::Folder;
        if (is_junk_name(name)) {
            skipped.push_back({std::move(name), SkipReason::Junk, 0, is_folder});
            continue;
        }
        // The matching pattern is stored in the skip record.
        if (const auto pattern = selection.exclusions.match(name, is_folder)) {
            skipped.push_back({std::move(name), SkipReason::Excluded, *pattern, is_folder});
            continue;
        }
        // The readability check applies only to regular files.
        if (type == PathType::File && !opens_for_reading(path)) {
            skipped.push_back({std::move(name), SkipReason::Unreadable, 0, false});
            continue;
        }
        kept.push_back(path);
        names.push_back(std::move(found));
    }
    std::vector<RenamedEntry> renamed;
    const std::function<Result<std::string>(std::size_t)> entry_path = [&](std::size_t i) -> Result<std::string> {
        return names[i];
    };
    auto pack =
        make({.kind = PayloadKind::Tree, .name = "files", .files = kept, .entry_path = entry_path, .renamed = &renamed},
             PackOptions{});
    if (!pack) return fail(pack.error());
    // The count and title cover the kept paths only; skipped ones are counted separately.
    const std::uint64_t count = kept.size();
    PackedSelection packed{
        std::move(*pack), fmt::format("{} files", count), count, skipped.size(), std::move(renamed), {}};
    packed.skipped = std::move(skipped);
    return packed;
}

Result<PackedSelection> pack_folder(const std::filesystem::path& folder, const Selection& selection,
                                    const PackMaker& make) {
    if (is_link(folder)) return fail(CoreError::symlink_escape(folder.string()));
    // A folder inside that cannot be listed is left out and listed, as an
    // unreadable file is: one such entry never costs the whole pack.
    auto walked = walk_folder(folder, {.exclusions = selection.exclusions, .on_unlistable = OnUnlistable::PassOver});
    if (!walked) return fail(walked.error());
    // Read before walked->files is moved into pack_folder_files.
    const std::uint64_t files = walked->files.size();
    std::vector<RenamedEntry> renamed;
    auto pack = pack_folder_files(folder, std::move(walked->files), std::move(walked->empty_folders), own_name(folder),
                                  PackOptions{}, &renamed, make);
    if (!pack) return fail(pack.error());
    PackedSelection packed{
        std::move(*pack), own_name(folder).value_or("Folder"), files, walked->skipped.size(), std::move(renamed), {}};
    packed.skipped = std::move(walked->skipped);
    return packed;
}

Result<PackedSelection> pack_any_selection(const Selection& selection, const PackMaker& make) {
    // A lone path without a folder pick is routed by what it leads to; anything neither folder nor
    // regular file takes the several-files path.
    if (!selection.folder_pick && selection.paths.size() == 1) {
        const std::filesystem::path& path = selection.paths.front();
        switch (path_type(path)) {
            case PathType::Folder: return pack_folder(path, selection, make);
            case PathType::File: return pack_single_file(path, make);
            case PathType::Other: return pack_several_files(selection, make);
        }
    }
    if (!selection.folder_pick) return pack_several_files(selection, make);
    // A folder pick packs only the first path.
    return pack_folder(selection.paths.front(), selection, make);
}

}  // namespace

Result<PackedSelection> pack_selection(const Selection& selection, const PackMaker& make) {
    if (selection.paths.empty()) return fail(CoreError::nothing_selected());
    return pack_any_selection(selection, make);
}

}  // namespace glint::pack
