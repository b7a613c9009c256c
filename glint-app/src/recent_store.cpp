#include "glint/app/recent_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "glint/app/file_writes.hpp"
#include "glint/base/descriptor.hpp"
#include "glint/base/picture_name.hpp"
#include "glint/base/posix_io.hpp"
#include "glint/base/utf8_text.hpp"
#include "glint/pack/naming.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/pack_file.hpp"
#include "glint/pack/unpack.hpp"
#include "json_record.hpp"
#include "store_tree.hpp"

namespace glint::app {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// 40 items with long titles, snippets and lists of missing names stay far below this.
constexpr std::uint64_t kMaxRecentFileSize = 16ull << 20;
constexpr std::size_t kMaxRecentDepth = 16;
constexpr std::size_t kCopyChunk = 1 << 20;
constexpr int kIdAttempts = 1000;
constexpr std::string_view kSetAsideFolderName = "recent-set-aside";
constexpr std::string_view kTextFileName = "text.txt";
constexpr std::string_view kFilesFolderName = "files";

bool is_valid_id(std::string_view id) {
    const std::size_t dash = id.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 20 || id.size() != dash + 5) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (i == dash) continue;
        if (id[i] < '0' || id[i] > '9') return false;
    }
    return true;
}

// Reads one item's keys; any missing required key or wrong type makes it invalid.
std::optional<RecentItem> item_from_json(const Json& object) {
    RecentItem item;
    JsonRecord read(object, NullValue::Absent);
    read.text("id", item.id, true);
    read.flag("sent", item.sent, true);
    std::string method;
    read.text("method", method, true);
    item.method = method_of_word(method);
    read.text("title", item.title, true);
    read.number("bytes", item.bytes, true);
    read.text("hash", item.hash, true);
    read.number("at", item.at, true);
    std::string kind;
    read.text("kind", kind, true);
    item.kind = kind_of_word(kind);
    read.text("snippet", item.snippet);
    read.number("file_count", item.file_count, false);
    read.text("saved_to", item.saved_to);
    read.flag("protected", item.protected_item, false);
    read.number("missing_count", item.missing_count, false);
    read.texts("missing", item.missing, false, kMaxListedMissing);
    read.flag("renamed", item.renamed, false);
    if (!read.valid() || !is_valid_id(item.id)) return std::nullopt;
    item.missing_count = std::max<std::uint64_t>(item.missing_count, item.missing.size());
    return item;
}

std::string lower_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool has_extension(const fs::path& path, std::initializer_list<std::string_view> extensions) {
    const std::string extension = lower_extension(path);
    return std::ranges::find(extensions, extension) != extensions.end();
}

bool is_snippet_source(const fs::path& path) {
    return has_extension(path, {"md", "rs", "py", "js", "ts", "kt", "swift", "txt", "csv", "tsv", "xml", "log", "yml",
                                "ini", "json", "html", "yaml", "toml"});
}

bool is_thumbnail_source(const fs::path& path) { return is_picture_name(path.filename().native()); }

// The first bytes of a file, without following a link.
std::optional<std::string> read_head(const fs::path& path, std::size_t limit) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    std::string head(limit, '\0');
    auto read = read_fully(file.get(), reinterpret_cast<std::uint8_t*>(head.data()), limit);
    if (!read) return std::nullopt;
    head.resize(*read);
    return head;
}

// The file of a manifest entry that is not fully there.
bool entry_is_missing(const fs::path& files, const pack::PackEntry& entry) {
    auto normalised = pack::received_entry_path(entry.path);
    if (!normalised) return true;
    struct stat info {};
    if (::lstat((files / *normalised).c_str(), &info) != 0) return true;
    return !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != entry.size;
}

// The error of a failed copy, naming the file it was meant to make.
CoreError copy_error(const fs::path& to, const CoreError& error) {
    if (error.kind() != CoreError::Kind::Io) return error;
    return CoreError::io(fmt::format("{}: {}", to.string(), error.detail()));
}

// Copies one file into a new file (never over an existing one), without
// following a link at the source and without execute bits at the target.
Result<void> copy_file_into_new(const fs::path& from, const fs::path& to) {
    Descriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!source.valid()) return fail(CoreError::io(fmt::format("{}: {}", from.string(), std::strerror(errno))));
    std::vector<std::uint8_t> chunk(kCopyChunk);
    auto copied = write_into_new_file(to, [&](int target) -> Result<void> {
        while (true) {
            auto read = read_fully(source.get(), chunk.data(), chunk.size());
            if (!read) return fail(read.error());
            if (*read == 0) return {};
            if (auto written = write_all(target, ByteView(chunk.data(), *read)); !written) return written;
            if (*read < chunk.size()) return {};
        }
    });
    if (!copied) return fail(copy_error(to, copied.error()));
    return {};
}

// Copies a whole file into a new file (never over an existing one).
Result<void> copy_into_new_file(const SpoolFile& from, const fs::path& to) {
    const auto size = from.size();
    if (!size) return fail(size.error());
    auto copied = copy_new_file(to, from.fd(), *size);
    if (!copied) return fail(copy_error(to, copied.error()));
    return {};
}

// A failure that says the pack itself is damaged, not that its files could not be written.
bool is_damaged_pack(const CoreError& error) {
    using Kind = CoreError::Kind;
    return error.kind() == Kind::InvalidPack || error.kind() == Kind::HashMismatch || error.kind() == Kind::Zstd;
}

// Removes `name` in the store's folder below the configuration folder that
// `folders` name; a link on the way is not followed.
void remove_in_store(const fs::path& config_dir, std::initializer_list<std::string_view> folders,
                     const std::string& name) {
    if (auto folder = store_tree::open_folder(config_dir, folders)) store_tree::remove_entry(folder->get(), name);
}

// The regular files an item keeps; nothing when its folder or its `files`
// folder is not a real folder.
std::vector<store_tree::KeptFile> kept_files_of(const fs::path& config_dir, std::string_view id) {
    const auto files = store_tree::open_folder(config_dir, {kRecentFolderName, id, kFilesFolderName});
    if (!files) return {};
    return store_tree::regular_files(files->get());
}

}  // namespace

std::optional<std::vector<RecentItem>> parse_recent(std::string_view text) {
    // A list nests three deep (list, item, missing names); 15 MiB of "[" would
    // cost the parser a gigabyte.
    if (nests_deeper_than(text, kMaxRecentDepth)) return std::nullopt;
    const auto parsed = parse_json_strictly(text);
    if (!parsed || !parsed->is_array()) return std::nullopt;
    std::vector<RecentItem> items;
    std::set<std::string> ids;
    for (const Json& object : *parsed) {
        auto item = item_from_json(object);
        if (!item) return std::nullopt;
        // Two items sharing a folder would lose each other's files on removal.
        if (!ids.insert(item->id).second) continue;
        items.push_back(std::move(*item));
    }
    return items;
}

std::string recent_to_json(const std::vector<RecentItem>& items) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const RecentItem& item : items) {
        nlohmann::ordered_json out;
        out["id"] = item.id;
        out["sent"] = item.sent;
        out["method"] = method_word(item.method);
        out["title"] = item.title;
        out["bytes"] = item.bytes;
        out["hash"] = item.hash;
        out["at"] = item.at;
        out["kind"] = kind_word(item.kind);
        out["snippet"] = item.snippet ? nlohmann::ordered_json(*item.snippet) : nlohmann::ordered_json();
        out["file_count"] = item.file_count;
        out["saved_to"] = item.saved_to ? nlohmann::ordered_json(*item.saved_to) : nlohmann::ordered_json();
        out["protected"] = item.protected_item;
        if (item.incomplete()) {
            out["missing"] = item.missing;
            out["missing_count"] = item.missing_count;
        }
        if (item.renamed) out["renamed"] = true;
        list.push_back(std::move(out));
    }
    // Titles come from received manifests; never let one bad byte stop a save.
    return list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

RecentStoreHooks default_recent_hooks() {
    RecentStoreHooks hooks;
    hooks.now = [] {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        return seconds < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(seconds);
    };
    hooks.random_below_10000 = [] {
        thread_local std::mt19937 engine{std::random_device{}()};
        return std::uniform_int_distribution<std::uint32_t>(0, 9999)(engine);
    };
    return hooks;
}

RecentStore::RecentStore(fs::path config_dir, RecentStoreHooks hooks)
    : config_dir_(std::move(config_dir)), hooks_(std::move(hooks)) {
    const RecentStoreHooks defaults = default_recent_hooks();
    if (!hooks_.now) hooks_.now = defaults.now;
    if (!hooks_.random_below_10000) hooks_.random_below_10000 = defaults.random_below_10000;
}

fs::path RecentStore::item_folder(std::string_view id) const { return config_dir_ / kRecentFolderName / id; }
fs::path RecentStore::files_folder(std::string_view id) const { return item_folder(id) / kFilesFolderName; }
fs::path RecentStore::thumbnail_path(std::string_view id) const { return item_folder(id) / "thumb.png"; }
fs::path RecentStore::kept_payload_path(std::string_view id) const { return item_folder(id) / kKeptPayloadName; }

RecentStore::Loaded RecentStore::load_locked() const {
    const fs::path path = config_dir_ / kRecentFileName;
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) return {};
    // A link, a FIFO or a device in the list's place is a broken list.
    if (status.type() != fs::file_type::regular) return {{}, ListState::Broken};
    auto bytes = read_own_file(path, kMaxRecentFileSize);
    if (!bytes) {
        // A plain file that cannot be read now may read again later: it is
        // kept as it is rather than set aside with its items.
        const bool still_plain = fs::symlink_status(path, error).type() == fs::file_type::regular;
        if (bytes.error().kind() == CoreError::Kind::PayloadExceedsCap || !still_plain) return {{}, ListState::Broken};
        return {{}, ListState::Unreadable, bytes.error()};
    }
    auto items = parse_recent(as_text(*bytes));
    if (!items) return {{}, ListState::Broken};
    return {std::move(*items), ListState::Read};
}

Result<void> RecentStore::Loaded::writable() const {
    if (state != ListState::Unreadable) return {};
    return fail(CoreError::io(fmt::format("the recent list could not be read ({}), so it was left as it is",
                                          error ? error->message() : "unknown error")));
}

std::vector<RecentItem> RecentStore::load() const {
    std::lock_guard lock(mutex_);
    return load_locked().items;
}

void RecentStore::set_aside_locked(ListState found, const std::set<std::string>& accounted) {
    if (found == ListState::Read) return;
    std::error_code error;
    if (found == ListState::Broken) {
        // Kept under a free name for whoever wants to look at it.
        const fs::path list = config_dir_ / kRecentFileName;
        if (auto aside = pack::unique_path(config_dir_ / fmt::format("{}.broken", kRecentFileName)))
            fs::rename(list, *aside, error);
    }
    // Item folders no readable list accounts for may hold the only copy of a
    // received file: they are moved aside, never removed.
    const auto recent = store_tree::open_folder(config_dir_, {kRecentFolderName});
    if (!recent) return;
    std::vector<std::string> unaccounted;
    for (const std::string& name : store_tree::entry_names(recent->get())) {
        if (!pending_.contains(name) && !accounted.contains(name) && store_tree::is_real_folder(recent->get(), name))
            unaccounted.push_back(name);
    }
    if (unaccounted.empty()) return;
    auto aside_path = pack::unique_path(config_dir_ / kSetAsideFolderName);
    if (!aside_path || !fs::create_directories(*aside_path, error)) return;
    const auto aside = store_tree::open_folder(*aside_path, {});
    if (!aside) return;
    for (const std::string& name : unaccounted) store_tree::move_entry(recent->get(), aside->get(), name);
}

Result<void> RecentStore::save_locked(std::vector<RecentItem> items, ListState found) {
    // 1. The newest 40 stay, and older incomplete items until the user removes them.
    std::vector<RecentItem> kept;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i < kMaxRecentItems || items[i].incomplete()) kept.push_back(std::move(items[i]));
    }
    std::set<std::string> ids;
    for (const RecentItem& item : kept) ids.insert(item.id);
    set_aside_locked(found, ids);

    // 2. Folders of items no longer listed go (failures are ignored); a link
    // among them goes itself, its target untouched.
    if (const auto recent = store_tree::open_folder(config_dir_, {kRecentFolderName})) {
        for (const std::string& name : store_tree::entry_names(recent->get())) {
            if (!ids.contains(name) && !pending_.contains(name)) store_tree::remove_entry(recent->get(), name);
        }
    }

    // 3. Kept files beyond 400 MiB go from the older items; the newest keeps
    // its own whatever its size, since it may be the only copy there is.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        sum += kept_bytes(kept[i]);
        if (i > 0 && sum > kMaxKeptBytes)
            remove_in_store(config_dir_, {kRecentFolderName, kept[i].id}, std::string(kFilesFolderName));
    }

    std::error_code error;
    // 4. The list itself, replaced whole.
    fs::create_directories(config_dir_, error);
    if (error) return fail(CoreError::io(error.message()));
    return replace_file(config_dir_ / kRecentFileName, as_bytes(recent_to_json(kept)));
}

Result<void> RecentStore::save(std::vector<RecentItem> items) {
    std::lock_guard lock(mutex_);
    const Loaded found = load_locked();
    if (auto writable = found.writable(); !writable) return writable;
    return save_locked(std::move(items), found.state);
}

Result<std::string> RecentStore::make_item_folder(const std::vector<RecentItem>& listed) {
    std::error_code error;
    fs::create_directories(config_dir_, error);
    if (error) return fail(CoreError::io(error.message()));
    const auto config = store_tree::open_folder(config_dir_, {});
    if (!config) return fail(CoreError::io_errno(errno));
    // A link in the store's place is dropped: items are kept only in a real folder.
    const auto recent = store_tree::open_or_make_folder(config->get(), std::string(kRecentFolderName));
    if (!recent)
        return fail(CoreError::io(fmt::format("{} is not a folder", (config_dir_ / kRecentFolderName).string())));
    const std::uint64_t now = hooks_.now();
    for (int attempt = 0; attempt < kIdAttempts; ++attempt) {
        // Seconds as the clock says; a later second once this one's numbers run short.
        const std::uint64_t seconds = now + static_cast<std::uint64_t>(attempt / 100);
        std::string id = fmt::format("{}-{:04}", seconds, hooks_.random_below_10000() % 10000);
        if (pending_.contains(id) || std::ranges::any_of(listed, [&](const RecentItem& i) { return i.id == id; }))
            continue;
        // Making fails on any existing name, so the folder is ours alone.
        const int made = store_tree::make_folder(recent->get(), id);
        if (made == 0) {
            pending_.insert(id);
            return id;
        }
        if (made != EEXIST) return fail(CoreError::io_errno(made));
    }
    return fail(CoreError::io("no free name for a recent item"));
}

Result<RecentItem> RecentStore::start_item(const pack::Manifest& manifest, const RecentRecordInput& input) {
    RecentItem item;
    item.sent = input.sent;
    item.method = input.method;
    item.title = input.title;
    item.bytes = manifest.uncompressed_len;
    item.hash = manifest.hash_blake3;
    item.at = hooks_.now();
    item.kind = item_kind_of(manifest.kind);
    item.file_count = manifest.entries.size();
    item.protected_item = input.protected_item;
    item.renamed = pack::renamed_on_receipt(manifest);

    // The folder is made (and the set-aside rule applied) under the lock;
    // the slow part, writing the files, runs without it.
    std::lock_guard lock(mutex_);
    Loaded found = load_locked();
    if (auto writable = found.writable(); !writable) return fail(writable.error());
    std::set<std::string> listed;
    for (const RecentItem& listed_item : found.items) listed.insert(listed_item.id);
    set_aside_locked(found.state, listed);
    auto id = make_item_folder(found.items);
    if (!id) return fail(id.error());
    item.id = std::move(*id);
    return item;
}

void RecentStore::keep_text(RecentItem& item, std::string_view text) {
    const std::string whole = utf8::lossy(text);
    (void)write_new_file(item_folder(item.id) / kTextFileName, as_bytes(whole));
    item.snippet = std::string(utf8::first_chars(whole, kSnippetBytes));
}

void RecentStore::note_missing_entries(RecentItem& item, const pack::Manifest& manifest) const {
    const fs::path files = files_folder(item.id);
    for (const pack::PackEntry& entry : manifest.entries) {
        if (!entry_is_missing(files, entry)) continue;
        if (item.missing.size() < kMaxListedMissing) item.missing.push_back(entry.path);
        ++item.missing_count;
    }
}

void RecentStore::describe_kept_files(RecentItem& item) const {
    const std::vector<fs::path> kept = list_kept_files(item);
    if (auto source = std::ranges::find_if(kept, is_snippet_source); source != kept.end()) {
        if (auto head = read_head(*source, kSnippetBytes)) item.snippet = utf8::lossy(*head);
    }
    if (auto source = std::ranges::find_if(kept, is_thumbnail_source); source != kept.end() && hooks_.make_thumbnail) {
        if (auto png = hooks_.make_thumbnail(*source)) (void)write_new_file(thumbnail_path(item.id), *png);
    }
}

void RecentStore::abandon_item(const std::string& id) {
    std::lock_guard lock(mutex_);
    remove_in_store(config_dir_, {kRecentFolderName}, id);
    pending_.erase(id);
}

Result<RecentItem> RecentStore::list_first(RecentItem item) {
    std::lock_guard lock(mutex_);
    Loaded found = load_locked();
    if (auto writable = found.writable(); !writable) {
        pending_.erase(item.id);
        return fail(writable.error());
    }
    found.items.insert(found.items.begin(), item);
    auto saved = save_locked(std::move(found.items), found.state);
    pending_.erase(item.id);
    if (!saved) return fail(saved.error());
    return item;
}

Result<RecentItem> RecentStore::add(ByteView pack_bytes, const RecentRecordInput& input) {
    auto contents = pack::read_pack(pack_bytes);
    if (!contents) return fail(contents.error());
    const pack::Manifest& manifest = contents->manifest;
    auto item = start_item(manifest, input);
    if (!item) return fail(item.error());

    if (pack::is_text_kind(manifest.kind)) {
        keep_text(*item, as_text(contents->payload));
    } else {
        contents->payload = Bytes();  // unpacking reads the pack again; do not hold the payload twice
        if (!pack::unpack_to_dir(pack_bytes, files_folder(item->id))) {
            note_missing_entries(*item, manifest);
            // Nothing missing after all (the error came after the last file): the copy is whole.
            if (item->incomplete()) (void)write_new_file(kept_payload_path(item->id), pack_bytes);
        }
        describe_kept_files(*item);
    }
    return list_first(std::move(*item));
}

Result<RecentItem> RecentStore::add(const SpoolFile& pack_file, const RecentRecordInput& input) {
    auto pack = pack::open_pack_file(pack_file);
    if (!pack) return fail(pack.error());
    const pack::Manifest& manifest = pack->manifest;
    // A text is checked and read before its item exists, as add() does for
    // a pack in memory.
    std::optional<Bytes> text;
    if (pack::is_text_kind(manifest.kind)) {
        auto payload = pack::read_payload(*pack, kMaxKeptTextBytes);
        if (!payload) return fail(payload.error());
        text = std::move(*payload);
    }
    auto item = start_item(manifest, input);
    if (!item) return fail(item.error());

    if (text) {
        keep_text(*item, as_text(*text));
        return list_first(std::move(*item));
    }
    if (auto unpacked = pack::unpack_file_to_dir(pack_file, files_folder(item->id)); !unpacked) {
        // The payload is checked whole before the first file is written: a
        // damaged one leaves nothing worth listing.
        if (is_damaged_pack(unpacked.error())) {
            abandon_item(item->id);
            return fail(unpacked.error());
        }
        note_missing_entries(*item, manifest);
        if (item->incomplete()) (void)copy_into_new_file(pack_file, kept_payload_path(item->id));
    }
    describe_kept_files(*item);
    return list_first(std::move(*item));
}

Result<void> RecentStore::remove(std::string_view id) {
    std::lock_guard lock(mutex_);
    Loaded found = load_locked();
    if (auto writable = found.writable(); !writable) return writable;
    std::erase_if(found.items, [&](const RecentItem& item) { return item.id == id; });
    if (is_valid_id(id) && !pending_.contains(std::string(id)))
        remove_in_store(config_dir_, {kRecentFolderName}, std::string(id));
    return save_locked(std::move(found.items), found.state);
}

Result<void> RecentStore::clear() {
    std::lock_guard lock(mutex_);
    std::error_code error;
    const fs::path list = config_dir_ / kRecentFileName;
    if (fs::symlink_status(list, error).type() == fs::file_type::directory) {
        // A folder in the list's place is not ours to empty: it is set aside.
        if (auto aside = pack::unique_path(config_dir_ / fmt::format("{}.broken", kRecentFileName)))
            fs::rename(list, *aside, error);
    } else {
        fs::remove(list, error);
    }
    if (error) return fail(CoreError::io(error.message()));
    // Folders of items still being recorded stay: their jobs list them when done.
    if (const auto recent = store_tree::open_folder(config_dir_, {kRecentFolderName})) {
        for (const std::string& name : store_tree::entry_names(recent->get())) {
            if (!pending_.contains(name)) store_tree::remove_entry(recent->get(), name);
        }
    }
    if (pending_.empty()) remove_in_store(config_dir_, {}, std::string(kRecentFolderName));
    return {};
}

Result<void> RecentStore::set_saved_to(std::string_view id, const std::string& path) {
    std::lock_guard lock(mutex_);
    Loaded found = load_locked();
    if (auto writable = found.writable(); !writable) return writable;
    for (RecentItem& item : found.items) {
        if (item.id == id) item.saved_to = path;
    }
    return save_locked(std::move(found.items), found.state);
}

std::string RecentStore::read_text(const RecentItem& item) const {
    if (auto text = read_file(item_folder(item.id) / kTextFileName, pack::kMaxPayloadLen))
        return std::string(as_text(*text));
    return item.snippet.value_or("");
}

std::vector<fs::path> RecentStore::list_kept_files(const RecentItem& item) const {
    std::vector<fs::path> files;
    const fs::path folder = files_folder(item.id);
    for (const store_tree::KeptFile& file : kept_files_of(config_dir_, item.id))
        files.push_back(folder / file.relative);
    return files;
}

std::uint64_t RecentStore::kept_bytes(const RecentItem& item) const {
    std::uint64_t total = 0;
    for (const store_tree::KeptFile& file : kept_files_of(config_dir_, item.id)) total += file.size;
    return total;
}

Result<fs::path> RecentStore::export_kept(const RecentItem& item, const fs::path& folder) const {
    const fs::path files = files_folder(item.id);
    const std::vector<fs::path> kept = list_kept_files(item);
    if (kept.empty()) return fail(CoreError::io("the files are no longer kept here"));
    if (kept.size() == 1) {
        auto target = pack::unique_path(folder / pack::visible_name(fs::relative(kept.front(), files).string()));
        if (!target) return fail(target.error());
        std::error_code error;
        fs::create_directories(target->parent_path(), error);
        if (error) return fail(CoreError::io(error.message()));
        if (auto copied = copy_file_into_new(kept.front(), *target); !copied) return fail(copied.error());
        return *target;
    }
    auto target = pack::unique_path(folder / pack::folder_name_from_title(item.title));
    if (!target) return fail(target.error());
    for (const fs::path& file : kept) {
        const fs::path to = *target / fs::relative(file, files);
        std::error_code error;
        fs::create_directories(to.parent_path(), error);
        if (error) return fail(CoreError::io(error.message()));
        if (auto copied = copy_file_into_new(file, to); !copied) return fail(copied.error());
    }
    return *target;
}

}  // namespace glint::app
