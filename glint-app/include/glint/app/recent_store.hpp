#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "glint/app/item_kind.hpp"
#include "glint/app/transfer_method.hpp"
#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/pack/pack.hpp"

namespace glint::app {

// One finished transfer, as listed in recent.json (keys are the field names;
// `protected_item` is written as "protected").
struct RecentItem {
    std::string id;  // "{unix seconds}-{four digits}", also the item's folder name
    bool sent = false;
    TransferMethod method = TransferMethod::Codes;  // written as its word
    std::string title;
    std::uint64_t bytes = 0;  // the payload's uncompressed length
    std::string hash;  // BLAKE3 of the payload, hex
    std::uint64_t at = 0;  // Unix seconds when recorded
    ItemKind kind = ItemKind::File;  // written as its word
    std::optional<std::string> snippet;
    std::uint64_t file_count = 0;
    std::optional<std::string> saved_to;
    bool protected_item = false;
    // Entries of a received pack that could not be unpacked (at most
    // kMaxListedMissing names, `missing_count` in all). While there are any,
    // the received pack itself is kept beside the files until the user
    // removes the item.
    std::vector<std::string> missing;
    std::uint64_t missing_count = 0;
    // Received names were changed on saving (characters that could disguise
    // a name replaced, a hidden name made visible).
    bool renamed = false;

    bool incomplete() const { return missing_count > 0; }
    friend bool operator==(const RecentItem&, const RecentItem&) = default;
};

inline constexpr std::size_t kMaxRecentItems = 40;
inline constexpr std::uint64_t kMaxKeptBytes = 400ull << 20;
inline constexpr std::size_t kMaxListedMissing = 100;
inline constexpr std::size_t kSnippetBytes = 400;
// The longest text of a pack in a file that is kept: it is read whole into memory.
inline constexpr std::uint64_t kMaxKeptTextBytes = 128ull << 20;
inline constexpr std::string_view kRecentFileName = "recent.json";
inline constexpr std::string_view kRecentFolderName = "recent";
inline constexpr std::string_view kKeptPayloadName = "payload.pack";

// recent.json text → the items, or nothing when the text is not a valid list:
// a required key missing, a value of the wrong type, or an id that is not
// "{digits}-{four digits}". Later items repeating an id are left out.
std::optional<std::vector<RecentItem>> parse_recent(std::string_view text);
// Pretty JSON, two-space indent, keys in field order, absent values as null.
std::string recent_to_json(const std::vector<RecentItem>& items);

// What one transfer to record is.
struct RecentRecordInput {
    bool sent = false;
    TransferMethod method = TransferMethod::Codes;
    std::string title;
    bool protected_item = false;
};

// What the store needs from outside: the clock, a random draw and a thumbnail
// maker, so that tests can hand in their own.
struct RecentStoreHooks {
    // Unix seconds now (0 if the clock is before 1970).
    std::function<std::uint64_t()> now;
    // A uniform number from 0 to 9999.
    std::function<std::uint32_t()> random_below_10000;
    // PNG bytes of a picture file fitted into 256 × 256 pixels, or nothing
    // when the file is not a picture that can be read.
    std::function<std::optional<Bytes>(const std::filesystem::path&)> make_thumbnail;
};

// The default hooks: the system clock, the system's random source, no thumbnails.
RecentStoreHooks default_recent_hooks();

// The recent list in recent.json and the kept copies under recent/<id>/ in
// the configuration folder. One store object may be shared between threads:
// the list is read and written under a lock, and recording unpacks a
// transfer into its own new folder before it takes that lock.
//
// The list is written through a temporary file renamed over the old one. A
// list that cannot be read is set aside as "recent.json.broken" (a free
// variant of it), never deleted, and so are the item folders no readable list
// accounts for (moved to "recent-set-aside"). The newest item never loses its
// kept files to the size limit.
class RecentStore {
public:
    explicit RecentStore(std::filesystem::path config_dir, RecentStoreHooks hooks = default_recent_hooks());
    RecentStore(const RecentStore&) = delete;
    RecentStore& operator=(const RecentStore&) = delete;

    const std::filesystem::path& config_dir() const { return config_dir_; }
    std::filesystem::path item_folder(std::string_view id) const;
    std::filesystem::path files_folder(std::string_view id) const;
    std::filesystem::path thumbnail_path(std::string_view id) const;
    std::filesystem::path kept_payload_path(std::string_view id) const;

    // The list, newest first; empty when there is none or it cannot be read.
    std::vector<RecentItem> load() const;

    // Records one transfer: a new folder under a unique id, the pack's files
    // unpacked into it (or its text written), a snippet and a thumbnail; then
    // the item goes to the front of the list, which is saved.
    Result<RecentItem> add(ByteView pack, const RecentRecordInput& input);
    // The same for a pack in a file (a Wi-Fi transfer), read and unpacked
    // piece by piece; a text is read whole up to kMaxKeptTextBytes. An
    // incomplete copy keeps the pack by copying the file.
    Result<RecentItem> add(const SpoolFile& pack, const RecentRecordInput& input);

    // Writes the list after applying the limits: 40 items (older incomplete
    // ones stay), folders of dropped items removed, kept files beyond 400 MiB
    // removed from the older items.
    Result<void> save(std::vector<RecentItem> items);

    Result<void> remove(std::string_view id);
    Result<void> clear();
    Result<void> set_saved_to(std::string_view id, const std::string& path);

    // The whole text of a text or link item: text.txt, else the snippet.
    std::string read_text(const RecentItem& item) const;
    // The regular files under the item's `files` folder, sorted by path;
    // links are not followed and not listed.
    std::vector<std::filesystem::path> list_kept_files(const RecentItem& item) const;
    // Total size of the kept files.
    std::uint64_t kept_bytes(const RecentItem& item) const;
    // Copies the kept files into `folder` under free names and returns the
    // single file or the new folder written.
    Result<std::filesystem::path> export_kept(const RecentItem& item, const std::filesystem::path& folder) const;

private:
    // Unreadable: the list is a plain file that could not be read just now
    // (too many open files, an I/O error): nothing may be saved over it.
    enum class ListState { Read, Missing, Broken, Unreadable };
    struct Loaded {
        std::vector<RecentItem> items;
        ListState state = ListState::Missing;
        std::optional<CoreError> error;  // why an unreadable list could not be read
        // Fails for an unreadable list, which nothing may replace.
        Result<void> writable() const;
    };
    Loaded load_locked() const;
    Result<void> save_locked(std::vector<RecentItem> items, ListState found);
    // Moves an unreadable list aside, and with it the item folders neither
    // `accounted` nor being recorded.
    void set_aside_locked(ListState found, const std::set<std::string>& accounted);
    Result<std::string> make_item_folder(const std::vector<RecentItem>& listed);
    // The steps of add(): a new item of `manifest` in its own new folder; its
    // text kept; its snippet and thumbnail from the kept files; the item
    // listed first.
    Result<RecentItem> start_item(const pack::Manifest& manifest, const RecentRecordInput& input);
    void keep_text(RecentItem& item, std::string_view text);
    void note_missing_entries(RecentItem& item, const pack::Manifest& manifest) const;
    void describe_kept_files(RecentItem& item) const;
    Result<RecentItem> list_first(RecentItem item);
    // Removes the folder of an item that will not be listed.
    void abandon_item(const std::string& id);

    std::filesystem::path config_dir_;
    RecentStoreHooks hooks_;
    mutable std::mutex mutex_;
    std::set<std::string> pending_;  // folders of items being recorded
};

}  // namespace glint::app
