/*
 * Turns a path on disk into a pack: it gathers files, gives each a unique entry name, reads their
 * bytes into one payload and hands the entries to build_pack or pack_single. pack_path looks at
 * the path itself without following links: folders go through walk_folder and pack_folder_files, a
 * single file goes to the PackMaker with one fixed name, and text kinds are read and checked as
 * UTF-8. pack_folder_files sorts the gathered paths and passes a GatheredFiles to the maker;
 * pack_in_memory's maker checks the total size, reserves the payload once and appends each file at
 * the next offset. One EntryNames serves every file and empty folder of a pack, so later names are
 * numbered around earlier ones.
 */
#include "glint/pack/pack_path.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "glint/base/utf8_text.hpp"
#include "glint/pack/file_read.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/memory_budget.hpp"
#include "glint/pack/text_kind.hpp"

namespace glint::pack {

namespace {

// Splits on "/" and drops empty pieces, so "a//b/" gives {"a", "b"} and "" gives nothing; the
// views point into `path`, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The file's path below the folder, with "/" separators and its bytes as
// found: EntryNames makes the entry's name of it.
Result<std::string> relative_entry_path(const std::filesystem::path& folder, const std::filesystem::path& file) {
    const std::string& base = folder.native();
    const std::string& full = file.native();
    // Compares raw bytes: the file must be strictly longer than the folder and start with it, or
    // the path is refused as hostile.
    if (full.size() <= base.size() || full.compare(0, base.size(), base) != 0)
        return fail(CoreError::hostile_path(utf8::lossy(full)));
    std::string relative = full.substr(base.size());
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    return relative;
}

// "name (n).ext" from "name.ext": the number goes before the last
// component's extension ("a/b.tar.gz" gives "a/b.tar (2).gz"; ".bashrc" has none).
std::string numbered(std::string_view path, unsigned n) {
    const std::size_t slash = path.rfind('/');
    const std::size_t last = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    // A dot at or before the last component's start is not an extension: "a.d/readme" with 2 gives
    // "a.d/readme (2)".
    if (dot == std::string_view::npos || dot <= last) dot = path.size();
    return std::string(path.substr(0, dot)) + " (" + std::to_string(n) + ")" + std::string(path.substr(dot));
}

}  // namespace

// Records why a name changed (bytes that were not UTF-8, ':' or '\\' replaced by '_', or a clash)
// and adds an entry to renamed_ only when at least one of these holds.
Result<std::string> EntryNames::claim(std::string_view found) {
    RenamedEntry change{.found = std::string(found)};
    std::string name = utf8::lossy(found);
    // lossy changing the bytes is what marks the found name as not UTF-8.
    change.not_utf8 = name != found;
    change.colon = name.find(':') != std::string::npos;
    change.backslash = name.find('\\') != std::string::npos;
    std::ranges::replace(name, ':', '_');
    std::ranges::replace(name, '\\', '_');
    auto safe = safe_relative_path(name);
    if (!safe) return fail(safe.error());
    std::string given = *safe;
    // Numbering always starts again from the cleaned name, so a third "x.txt" tries "x (2).txt"
    // and then "x (3).txt"; a name claimed earlier that equals a numbered form also pushes the
    // number up.
    for (unsigned n = 2; taken_.contains(given); ++n) given = numbered(*safe, n);
    change.repeated = given != *safe;
    taken_.insert(given);
    if (change.not_utf8 || change.colon || change.backslash || change.repeated) {
        change.given = given;
        renamed_.push_back(std::move(change));
    }
    return given;
}

// Iterating a path yields its root "/" and an empty element for a trailing slash, so
// "/home/u/docs/" gives "docs" while "/" and "a/.." give nothing; the bytes are kept as found.
std::optional<std::string> found_name(const std::filesystem::path& path) {
    std::optional<std::string> last;
    for (const std::filesystem::path& part : path) {
        const std::string& text = part.native();
        if (text.empty() || text == ".") continue;
        last = text;
    }
    if (!last || *last == ".." || *last == "/") return std::nullopt;
    return last;
}

// The same name in displayable form, through utf8::lossy.
std::optional<std::string> own_name(const std::filesystem::path& path) {
    auto found = found_name(path);
    if (!found) return std::nullopt;
    return utf8::lossy(*found);
}

// Comparing by component keeps a folder's contents together: plain string order puts "a-c" before
// "a/b" because '-' sorts below '/', but here "a/b" comes first since "a" is shorter than "a-c".
bool path_before(const std::filesystem::path& a, const std::filesystem::path& b) {
    return std::ranges::lexicographical_compare(components(a.native()), components(b.native()));
}

// Only regular files count, by lstat size; links and paths that fail lstat add nothing. The sum is
// what pack_files reserves for the payload.
Result<std::uint64_t> check_gathered_size(const std::vector<std::filesystem::path>& files, std::uint64_t limit) {
    std::uint64_t total = 0;
    for (const std::filesystem::path& file : files) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        total += static_cast<std::uint64_t>(info.st_size);
        // Stops at the first file that passes the limit, so the total in the error is the running
        // sum at that point, not the whole.
        if (total > limit) break;
    }
    if (total > limit) return fail(CoreError::payload_exceeds_cap(total, limit));
    return total;
}

void take_file_metadata(const std::filesystem::path& path, PackEntry& entry) {
    struct stat info {};
    // A path that is not a regular file, or fails lstat, keeps the entry's default mode and mtime.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    entry.mode = static_cast<std::uint32_t>(info.st_mode) & kMaxEntryMode;
    // Times before 1970 and after the year 9999 are held at those ends.
    entry.mtime = static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(info.st_mtim.tv_sec, 0, static_cast<std::int64_t>(kMaxEntryMtime)));
}

// A null list means no empty folders. The names go through the same EntryNames after the files, so
// an empty folder named like a file is numbered, e.g. file "a" then folder "a" gives "a (2)".
Result<std::vector<std::string>> claim_empty_folders(const GatheredFiles& gathered, EntryNames& names) {
    std::vector<std::string> claimed;
    if (gathered.empty_folders == nullptr) return claimed;
    if (gathered.empty_folders->size() > kMaxEmptyFolders)
        return fail(CoreError::invalid_pack("too many empty folders"));
    claimed.reserve(gathered.empty_folders->size());
    for (const std::string& folder : *gathered.empty_folders) {
        auto path = names.claim(folder);
        if (!path) return fail(path.error());
        claimed.push_back(std::move(*path));
    }
    return claimed;
}

Result<BuiltPack> pack_files(const GatheredFiles& gathered, const PackOptions& options) {
    const std::vector<std::filesystem::path>& files = gathered.files;
    const std::uint64_t limit = gathering_limit();
    auto total = check_gathered_size(files, limit);
    if (!total) return fail(total.error());

    std::vector<PackEntry> entries;
    Bytes payload;
    // The payload is reserved once for the checked total before any file is read.
    if (auto room = reserve_bytes(payload, *total); !room) return fail(room.error());
    EntryNames names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto wanted = gathered.entry_path(i);
        if (!wanted) return fail(wanted.error());
        auto path = names.claim(*wanted);
        if (!path) return fail(path.error());
        // The offset is the payload's size before this file is appended, so entries lie back to
        // back: sizes 10 and 5 give offsets 0 and 10.
        PackEntry entry{.path = std::move(*path), .offset = payload.size()};
        take_file_metadata(files[i], entry);
        auto size = append_file(files[i], payload, limit);
        if (!size) return fail(size.error());
        entry.size = *size;
        entries.push_back(std::move(entry));
    }
    auto folders = claim_empty_folders(gathered, names);
    if (!folders) return fail(folders.error());
    // Written only after the empty folders are claimed, so the list also holds their renames.
    if (gathered.renamed != nullptr) *gathered.renamed = names.renamed();
    return build_pack(PayloadKind::Tree, gathered.name, std::move(entries), payload, options, std::move(*folders));
}

// The default PackMaker: Tree payloads go through pack_files; any other kind is read as one file,
// named once and packed with offset 0 and the file's size.
PackMaker pack_in_memory() {
    return [](const GatheredFiles& gathered, const PackOptions& options) -> Result<BuiltPack> {
        if (gathered.kind == PayloadKind::Tree) return pack_files(gathered, options);
        // One file as its own kind: the same reading, without the gathering check.
        Bytes bytes;
        if (auto read = append_file(gathered.files.front(), bytes, gathering_limit()); !read) return fail(read.error());
        auto wanted = gathered.entry_path(0);
        if (!wanted) return fail(wanted.error());
        EntryNames names;
        auto path = names.claim(*wanted);
        if (!path) return fail(path.error());
        if (gathered.renamed != nullptr) *gathered.renamed = names.renamed();
        // The entry takes the length of bytes actually read.
        std::vector<PackEntry> entries{{.path = std::move(*path), .size = bytes.size(), .offset = 0}};
        take_file_metadata(gathered.files.front(), entries.front());
        return build_pack(gathered.kind, gathered.name, std::move(entries), bytes, options);
    };
}

Result<BuiltPack> pack_folder_files(const std::filesystem::path& folder, std::vector<std::filesystem::path> files,
                                    std::vector<std::string> empty_folders, std::optional<std::string> name,
                                    const PackOptions& options, std::vector<RenamedEntry>* renamed,
                                    const PackMaker& make) {
    // Files and empty folders are sorted so that the entry order does not depend on the order
    // walk_folder found them in.
    std::ranges::sort(files, path_before);
    std::ranges::sort(empty_folders);
    // Captures `folder` and `files` by reference, so it is valid only during the make call below.
    const std::function<Result<std::string>(std::size_t)> entry_path = [&](std::size_t i) {
        return relative_entry_path(folder, files[i]);
    };
    return make({.kind = PayloadKind::Tree,
                 .name = std::move(name),
                 .files = files,
                 .entry_path = entry_path,
                 .renamed = renamed,
                 .empty_folders = &empty_folders},
                options);
}

Result<BuiltPack> pack_path(const std::filesystem::path& path, PayloadKind kind, const PackOptions& options,
                            std::vector<RenamedEntry>* renamed, const PackMaker& make) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return fail(CoreError::io_errno(errno));
    if (S_ISLNK(info.st_mode)) return fail(CoreError::symlink_escape(path.string()));

    // A folder is accepted only as a Tree, and a Tree only from a folder.
    if (S_ISDIR(info.st_mode)) {
        if (kind != PayloadKind::Tree) return fail(CoreError::kind_mismatch());
        auto walked = walk_folder(path);
        if (!walked) return fail(walked.error());
        return pack_folder_files(path, std::move(walked->files), std::move(walked->empty_folders), own_name(path),
                                 options, renamed, make);
    }

    if (kind == PayloadKind::Tree) return fail(CoreError::kind_mismatch());
    if (kind == PayloadKind::File) {
        // pack_single's rule: the name, made safe and given out once, is the only entry.
        EntryNames names;
        // Falls back to "payload.bin" when the path has no usable last component.
        auto claimed = names.claim(found_name(path).value_or("payload.bin"));
        if (!claimed) return fail(claimed.error());
        if (renamed != nullptr) *renamed = names.renamed();
        const std::string& name = *claimed;
        const std::vector<std::filesystem::path> files{path};
        const std::function<Result<std::string>(std::size_t)> entry_path = [&](std::size_t) -> Result<std::string> {
            return name;
        };
        // `renamed` is not passed to the maker here, so the list filled from this claim is the one
        // the caller sees.
        return make({.kind = PayloadKind::File, .name = name, .files = files, .entry_path = entry_path}, options);
    }
    Bytes bytes;
    if (auto read = append_file(path, bytes, gathering_limit()); !read) return fail(read.error());
    // Text kinds must be valid UTF-8; they are named by kind through text_entry_name and packed
    // directly, without the maker.
    if (!utf8::is_valid(bytes)) return fail(CoreError::text_not_utf8());
    return pack_single(kind, std::nullopt, text_entry_name(kind), bytes, options);
}

}  // namespace glint::pack
