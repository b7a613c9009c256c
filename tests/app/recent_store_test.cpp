/*
 * Exercises RecentStore, which records received packs under a config folder: a recent.json list,
 * and a folder per item under recent holding kept files, full text, a thumbnail or, when unpacking
 * failed, the whole pack. Tests call add, save, load, remove, clear, set_saved_to, apply_limits
 * and export_kept, then inspect the folders on disk directly. Helpers build packs in memory or in
 * spool files, sparse large files, and hooks with a fixed clock and scripted draws, so ids and
 * thumbnails are predictable. Further cases cover the JSON format, the kept-size and item-count
 * limits, broken or briefly unreadable lists, links in the store's place, a writer killed
 * mid-save, and which kept files may be opened directly.
 */
#include "glint/app/recent_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "glint/app/kept_file_opening.hpp"
#include "glint/base/hash.hpp"
#include "glint/base/posix_io.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/pack/manifest_json.hpp"
#include "glint/pack/pack.hpp"
#include "support/print_error.hpp"
#include "support/temp_dir.hpp"

namespace glint::app {
namespace {

namespace fs = std::filesystem;

// One mebibyte, 1 << 20 = 1048576 bytes. Limit cases give sizes in these units, so the 400 MiB
// rule is 400 * kMib.
constexpr std::uint64_t kMib = 1 << 20;

// Reads at most 64 MiB through read_file. Any failure gives the marker "<unreadable>" instead of
// throwing, so a missing or unreadable file fails the comparison that uses it, and the test goes
// on.
std::string content_of(const fs::path& path) {
    auto bytes = read_file(path, 64 << 20);
    return bytes ? std::string(as_text(*bytes)) : std::string("<unreadable>");
}

// Parent folders are made first, so tests can write into item or files folders the store has not
// created yet. The stream is a temporary, so the file is closed by the end of the statement.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file of `size` bytes that takes no room on disk.
void sparse_file(const fs::path& path, std::uint64_t size) {
    fs::create_directories(path.parent_path());
    // resize_file needs an existing file, so an empty one is made and closed first. Growing it
    // then adds a hole, which lets a 500 MiB kept copy cost almost nothing.
    std::ofstream(path).close();
    fs::resize_file(path, size);
}

// Only direct children are listed. A missing or unreadable folder gives an empty set, because an
// error ends the loop instead of throwing. Checks like "nothing left under recent" rely on this.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

// A minimal list entry with no files on disk. Callers pass ids of the form seconds, dash, four
// digits, which parse_recent accepts, and the hash is 64 characters. Tests that need kept files
// write them into files_folder(id) themselves.
RecentItem listed_item(std::string id, std::string title = "item") {
    RecentItem item;
    item.id = std::move(id);
    item.method = TransferMethod::Codes;
    item.title = std::move(title);
    item.hash = std::string(64, 'a');
    item.at = 1700000000;
    item.kind = ItemKind::File;
    return item;
}

// Lays the contents end to end in one payload, each entry recording path, length and offset: files
// {"a","x"},{"b","yz"} give entries (a,1,0) and (b,2,1) over "xyz".
Bytes files_pack(const std::vector<std::pair<std::string, std::string>>& files, std::optional<std::string> name = {}) {
    std::vector<pack::PackEntry> entries;
    std::string payload;
    for (const auto& [path, content] : files) {
        entries.push_back({path, content.size(), payload.size()});
        payload += content;
    }
    // One file gives a File pack, more give a Tree. This matters for how the store titles and
    // exports the item.
    const pack::PayloadKind kind = files.size() == 1 ? pack::PayloadKind::File : pack::PayloadKind::Tree;
    auto built = pack::build_pack(kind, std::move(name), std::move(entries), as_bytes(payload));
    EXPECT_TRUE(built) << built.error().message();
    // A failed build is reported through EXPECT_TRUE, and empty bytes are returned so the calling
    // test fails at its own check instead of crashing here.
    return built ? built->bytes : Bytes{};
}

// A pack whose entries are taken as given (two may share a path).
Bytes raw_tree_pack(std::vector<pack::PackEntry> entries, std::string_view payload_text) {
    const Bytes payload(payload_text.begin(), payload_text.end());
    // Codec None makes the uncompressed and payload lengths both the raw size, and the digest is
    // taken over that raw payload. That way the pack's integrity checks pass, and only entries
    // that clash when unpacked can make the item incomplete.
    pack::Manifest m{.kind = pack::PayloadKind::Tree,
                     .name = "t",
                     .uncompressed_len = payload.size(),
                     .payload_len = payload.size(),
                     .codec = pack::Codec::None,
                     .hash_blake3 = to_hex(blake3(payload)),
                     .entries = std::move(entries)};
    // A failing manifest_to_json would make this dereference invalid; the manifests built here are
    // expected to serialise.
    const std::string json = *pack::manifest_to_json(m);
    // The pack starts with a fixed eight-byte lead-in, then the JSON length as four bytes lowest
    // first, then the JSON, then the payload. A 300-byte manifest gives length bytes 0x2C, 0x01,
    // 0, 0.
    Bytes out = {'G', 'P', 'P', 'K', 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(json.size() >> (8 * i)));
    out.insert(out.end(), json.begin(), json.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// A pack in a spool file in `folder`.
SpoolFile spooled(const fs::path& folder, const Bytes& pack) {
    auto file = SpoolFile::create(folder);
    // The spool file is created in the same folder as the store under test. The pack is written at
    // offset 0, and a failed create or write fails the test and yields an empty SpoolFile.
    EXPECT_TRUE(file && file->write_at(0, pack));
    return file ? std::move(*file) : SpoolFile{};
}

// Every regular file under `folder`, by its relative path, with its content.
std::map<std::string, std::string> tree_of(const fs::path& folder) {
    std::map<std::string, std::string> tree;
    std::error_code error;
    // Folders themselves are left out, so two trees compare equal exactly when they hold the same
    // files at the same relative paths with the same contents. An iteration error ends the walk
    // quietly.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) tree[fs::relative(it->path(), folder).string()] = content_of(it->path());
    }
    return tree;
}

// Hooks with a fixed clock and a scripted random draw.
RecentStoreHooks fixed_hooks(std::uint64_t now, std::vector<std::uint32_t> draws = {}) {
    RecentStoreHooks hooks;
    hooks.now = [now] { return now; };
    // The queue sits behind a shared_ptr, so every copy of these hooks, including copies handed to
    // several stores, draws from the same script.
    auto queue = std::make_shared<std::vector<std::uint32_t>>(std::move(draws));
    hooks.random_below_10000 = [queue] {
        // Once the script runs out, every draw gives 42, so a store whose draws are left
        // unscripted still makes ids predictable.
        if (queue->empty()) return std::uint32_t{42};
        const std::uint32_t next = queue->front();
        queue->erase(queue->begin());
        return next;
    };
    return hooks;
}

// --- recent.json ------------------------------------------------------------------------

TEST(RecentJson, OptionalKeysDefaultAndRoundTrip) {
    // Only the required keys are given. The optional snippet, saved_to, file_count, protected and
    // missing fields must read as absent, zero or false, and such an item is not incomplete.
    const auto items = parse_recent(R"([{"id":"1700000000-0042","sent":false,"method":"fast","title":"a.txt",
        "bytes":5,"hash":"ab","at":1700000000,"kind":"file"}])");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    const RecentItem& item = items->front();
    EXPECT_EQ(item.snippet, std::nullopt);
    EXPECT_EQ(item.file_count, 0u);
    EXPECT_EQ(item.saved_to, std::nullopt);
    EXPECT_FALSE(item.protected_item);
    EXPECT_FALSE(item.incomplete());

    // Every optional field is filled, and a second, older item is added. The write must then read
    // back as the same two items in the same order.
    RecentItem full = item;
    full.snippet = "hello";
    full.saved_to = "/home/u/Downloads/a.txt";
    full.protected_item = true;
    full.file_count = 1;
    full.missing = {"b.txt"};
    full.missing_count = 3;
    RecentItem older = item;
    older.id = "1699999999-9999";
    // recent_to_json gives the written layout that the following finds check.
    const std::string json = recent_to_json({full, older});
    EXPECT_EQ(parse_recent(json), (std::vector<RecentItem>{full, older}));
    // Two-space indentation, keys in order, absent values written as null.
    EXPECT_NE(json.find("[\n  {\n    \"id\": \"1700000000-0042\",\n    \"sent\": false,"), std::string::npos);
    // Absent optional values are written as explicit nulls rather than left out.
    EXPECT_NE(json.find("\"snippet\": null"), std::string::npos);
    EXPECT_NE(json.find("\"saved_to\": null"), std::string::npos);
}

// `count` JSON strings, comma-separated.
std::string many_names(std::size_t count) {
    std::string out;
    // For count 3 this gives "n","n","n". The test uses it to list one name more than
    // kMaxListedMissing allows.
    for (std::size_t i = 0; i < count; ++i) out += (i == 0 ? "\"n\"" : ",\"n\"");
    return out;
}

TEST(RecentJson, RefusesMalformedLists) {
    // Every required key except id, so each case can add or spoil exactly one key and still be
    // valid otherwise.
    const std::string good = R"("sent":true,"method":"light","title":"t","bytes":1,"hash":"h","at":2,"kind":"text")";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not json", "[{"},
        {"not a list", "{}"},
        {"item not an object", "[1]"},
        {"id missing", "[{" + good + "}]"},
        {"id not a string", R"([{"id":5,)" + good + "}]"},
        {"id that walks out", R"([{"id":"../../x",)" + good + "}]"},
        {"id without four digits", R"([{"id":"17-42",)" + good + "}]"},
        {"bytes negative",
         R"([{"id":"1-0001","sent":true,"method":"light","title":"t","bytes":-1,"hash":"h","at":2,"kind":"text"}])"},
        {"sent not a flag",
         R"([{"id":"1-0001","sent":"yes","method":"light","title":"t","bytes":1,"hash":"h","at":2,"kind":"text"}])"},
        {"kind missing", R"([{"id":"1-0001","sent":true,"method":"light","title":"t","bytes":1,"hash":"h","at":2}])"},
        {"snippet a number", R"([{"id":"1-0001",)" + good + R"(,"snippet":3}])"},
        {"protected a string", R"([{"id":"1-0001",)" + good + R"(,"protected":"no"}])"},
        {"missing over the listed most",
         R"([{"id":"1-0001",)" + good + R"(,"missing":[)" + many_names(kMaxListedMissing + 1) + "]}]"},
        // A repeated key could make the list mean two things; it is refused.
        {"repeated key", R"([{"id":"1-0001",)" + good + R"(,"title":"u"}])"},
        {"repeated id key", R"([{"id":"1-0001","id":"1-0002",)" + good + "}]"},
        {"repeated unknown key", R"([{"id":"1-0001",)" + good + R"(,"x":1,"x":2}])"},
    };
    // Each malformed text must be refused as a whole; no case may yield a partial list.
    for (const auto& [what, text] : cases) EXPECT_FALSE(parse_recent(text)) << what;
    // The same keys with a well-formed id do parse, so each refusal above comes from the one
    // spoiled key alone.
    EXPECT_TRUE(parse_recent(R"([{"id":"1-0001",)" + good + "}]"));
    // An id listed twice would share one folder: the later item is left out.
    const auto twice = parse_recent(R"([{"id":"1-0001",)" + good + R"(},{"id":"1-0001",)" + good + "}]");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->size(), 1u);
}

// The method and the kind are typed in memory and keep their words in the
// file; a word this program never writes reads as codes or as a file, as the
// list always showed such an item.
TEST(RecentJson, MethodAndKindWordsReadAndWriteBack) {
    struct Case {
        const char* method;
        const char* kind;
        TransferMethod read_method;
        ItemKind read_kind;
        bool written_back;
    };
    // light, fast and paper read as Codes, WiFi and Paper. An unknown word reads as Codes and
    // File, and its written form is not checked.
    const Case cases[] = {
        {"light", "file", TransferMethod::Codes, ItemKind::File, true},
        {"fast", "tree", TransferMethod::WiFi, ItemKind::Tree, true},
        {"paper", "text", TransferMethod::Paper, ItemKind::Text, true},
        {"light", "link", TransferMethod::Codes, ItemKind::Link, true},
        {"pigeon", "scroll", TransferMethod::Codes, ItemKind::File, false},
    };
    for (const Case& c : cases) {
        const std::string list = std::string(R"([{"id":"1-0001","method":")") + c.method + R"(","kind":")" + c.kind +
                                 R"(","sent":true,"title":"t","bytes":1,"hash":"h","at":2}])";
        const auto items = parse_recent(list);
        ASSERT_TRUE(items) << c.method << " " << c.kind;
        EXPECT_EQ(items->at(0).method, c.read_method) << c.method;
        EXPECT_EQ(items->at(0).kind, c.read_kind) << c.kind;
        // Only known words are written back as the same word.
        if (!c.written_back) continue;
        const std::string json = recent_to_json(*items);
        EXPECT_NE(json.find(std::string("\"method\": \"") + c.method + "\""), std::string::npos) << c.method;
        EXPECT_NE(json.find(std::string("\"kind\": \"") + c.kind + "\""), std::string::npos) << c.kind;
    }
}

// --- Limits -----------------------------------------------------------------------------

TEST(RecentStoreLimits, KeptFilesAndItemCountRules) {
    // Each case gives a kept size per item and whether that item's files survive the save. A size
    // of zero means the item has no files folder at all.
    struct Case {
        const char* what;
        std::vector<std::uint64_t> mib;  // kept size per item, newest first
        std::vector<bool> keeps_files;  // whose `files` folder is left after saving
    };
    // Sizes are summed newest first. Once the running total passes 400 MiB, that item and every
    // older one lose their files, but the newest keeps its own even when it is over the limit
    // alone. With 300, 150 and 10, the sum is 450 at the second, so the second and third lose
    // their files. With 390, 0 and 5, the sum stays at 395.
    const std::vector<Case> cases = {
        {"all fit", {100, 100, 100}, {true, true, true}},
        {"exactly 400 MiB fits", {200, 200}, {true, true}},
        {"the sum passes 400 MiB at the second and keeps growing", {300, 150, 10}, {true, false, false}},
        {"the newest alone too large keeps its files", {500, 10, 1}, {true, false, false}},
        {"an item without a kept copy counts nothing", {390, 0, 5}, {true, false, true}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RecentStore store(dir.path());
        std::vector<RecentItem> items;
        for (std::size_t i = 0; i < c.mib.size(); ++i) {
            items.push_back(listed_item(fmt::format("{}-0001", 1700000100 - i)));
            // Only items with a size get a sparse data file. Every item gets a thumbnail, to show
            // that the size clean-up removes kept files but never thumbnails.
            if (c.mib[i] > 0) sparse_file(store.files_folder(items.back().id) / "data.bin", c.mib[i] * kMib);
            write_text(store.thumbnail_path(items.back().id), "png");
        }
        ASSERT_TRUE(store.save(items)) << c.what;
        // The rule the window asks before a receive is the one saving applies.
        std::vector<std::uint64_t> sizes;
        sizes.reserve(c.mib.size());
        for (std::uint64_t mib : c.mib) sizes.push_back(mib * kMib);
        // over_kept_limit is given the same newest-first sizes in bytes and must flag exactly the
        // items whose files save removed.
        const std::vector<bool> over = over_kept_limit(sizes);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (c.mib[i] > 0) {
                EXPECT_EQ(over[i], !c.keeps_files[i]) << c.what << ", item " << i;
            }
        }
        const auto loaded = store.load();
        ASSERT_EQ(loaded.size(), items.size()) << c.what;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // An item keeps files when list_kept_files finds at least one. Items with size zero
            // are skipped, since they had none to begin with.
            const bool kept = !store.list_kept_files(items[i]).empty();
            if (c.mib[i] > 0) {
                EXPECT_EQ(kept, c.keeps_files[i]) << c.what << ", item " << i;
            }
            EXPECT_TRUE(fs::exists(store.thumbnail_path(items[i].id))) << c.what << ", item " << i;
        }
    }
}

TEST(RecentStoreLimits, FortyItemsStayAndOlderIncompleteOnesWithThem) {
    TempDir dir;
    RecentStore store(dir.path());
    std::vector<RecentItem> items;
    // Forty-two items, newest first, each with one kept file. The oldest is then made incomplete,
    // with a kept pack.
    for (int i = 0; i < 42; ++i) {
        items.push_back(listed_item(fmt::format("{}-0000", 1700000100 - i)));
        write_text(store.files_folder(items.back().id) / "a.txt", "a");
    }
    items[41].missing = {"b.txt"};
    items[41].missing_count = 1;
    write_text(store.kept_payload_path(items[41].id), "pack");
    // Forty items are the most that stay listed. Of the two past that count, the complete 41st is
    // dropped with its folder, while the incomplete 42nd stays with its kept pack, so 41 load.
    ASSERT_TRUE(store.save(items));
    const auto loaded = store.load();
    ASSERT_EQ(loaded.size(), 41u);
    EXPECT_EQ(loaded.back().id, items[41].id);
    EXPECT_FALSE(fs::exists(store.item_folder(items[40].id)));  // the 41st, complete, went with its folder
    EXPECT_TRUE(fs::exists(store.kept_payload_path(items[41].id)));
}

TEST(RecentStoreFolders, UnlistedFoldersGoOnlyWhenTheListWasReadable) {
    TempDir dir;
    RecentStore store(dir.path());
    const RecentItem listed = listed_item("1700000000-0001");
    write_text(store.files_folder(listed.id) / "a.txt", "a");
    ASSERT_TRUE(store.save({listed}));
    // A folder for an id the list does not hold. Saving a list that was read cleanly removes it,
    // leaving only the listed item's folder under recent.
    write_text(store.files_folder("1600000000-0002") / "stray.txt", "stray");
    ASSERT_TRUE(store.save(store.load()));
    EXPECT_EQ(names_in(dir.path() / "recent"), std::set<std::string>{listed.id});

    // A broken list: set aside under a new name, and the folders it no longer
    // accounts for moved aside, not deleted.
    write_text(dir.path() / "recent.json", "[{\"id\": ");
    // The unparsable list loads as empty. The save that follows must still not treat the listed
    // item's folder as unlisted and delete it.
    EXPECT_TRUE(store.load().empty());
    // That save renames the broken list to recent.json.broken and moves the folders under recent
    // into recent-set-aside, keeping their inner layout.
    ASSERT_TRUE(store.save({}));
    EXPECT_EQ(content_of(dir.path() / "recent.json.broken"), "[{\"id\": ");
    EXPECT_EQ(content_of(dir.path() / "recent-set-aside" / listed.id / "files" / "a.txt"), "a");
    EXPECT_EQ(store.load(), std::vector<RecentItem>{});

    // Broken again: a second name, nothing overwritten.
    write_text(dir.path() / "recent.json", "garbage");
    ASSERT_TRUE(store.save({}));
    EXPECT_EQ(content_of(dir.path() / "recent.json.broken"), "[{\"id\": ");
    // The first broken copy is never overwritten; the second takes the next free name, with " (2)"
    // before the extension.
    EXPECT_EQ(content_of(dir.path() / "recent.json (2).broken"), "garbage");

    // No list at all while item folders exist: they are moved aside too.
    fs::remove(dir.path() / "recent.json");
    // An item folder with no list beside it. The add that follows must move it aside rather than
    // delete it, and the first set-aside name is already taken.
    write_text(store.files_folder("1700000005-0005") / "only copy.txt", "precious");
    ASSERT_TRUE(store.add(files_pack({{"new.txt", "new"}}), {false, TransferMethod::Codes, "new.txt", false}));
    EXPECT_EQ(content_of(dir.path() / "recent-set-aside (2)" / "1700000005-0005" / "files" / "only copy.txt"),
              "precious");
    // After the move, only the item just received is listed.
    EXPECT_EQ(store.load().size(), 1u);
}

// A list that cannot be read for a moment (here: no file descriptor left) is
// not a broken one: nothing is saved over it, set aside or moved away.
TEST(RecentStoreFolders, AListThatCannotBeReadJustNowIsLeftAlone) {
    TempDir dir;
    RecentStore store(dir.path());
    const RecentItem listed = listed_item("1700000000-0001");
    write_text(store.files_folder(listed.id) / "a.txt", "a");
    ASSERT_TRUE(store.save({listed}));
    const std::string before = content_of(dir.path() / "recent.json");

    // Lowering the soft limit on open files to zero, while keeping the hard limit, makes every
    // open in the three calls fail. The limit is restored before any check, so a failing check
    // cannot return with it still at zero.
    rlimit limits{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
    const rlimit none{0, limits.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const auto saved = store.save({});
    const auto removed = store.remove(listed.id);
    const auto marked = store.set_saved_to(listed.id, "/tmp/a.txt");
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);

    // All three calls report failure. The unchanged list, the absent .broken copy and the intact
    // kept file show that nothing was saved over, set aside or removed.
    EXPECT_FALSE(saved);
    EXPECT_FALSE(removed);
    EXPECT_FALSE(marked);
    EXPECT_EQ(content_of(dir.path() / "recent.json"), before);
    EXPECT_FALSE(fs::exists(dir.path() / "recent.json.broken"));
    EXPECT_EQ(content_of(store.files_folder(listed.id) / "a.txt"), "a");
    EXPECT_EQ(store.load(), std::vector<RecentItem>{listed});
}

// A link where the store keeps a folder is foreign: nothing behind it is ever
// removed, moved or listed, whatever the store does.
TEST(RecentStoreLinks, NothingBehindALinkIsRemovedMovedOrListed) {
    // Which of the store's folders is replaced by a link to the outside folder: the whole recent
    // folder, one item's folder, or one item's files folder.
    enum class Linked { RecentFolder, ItemFolder, FilesFolder };
    struct Case {
        const char* what;
        Linked linked;
        std::function<void(RecentStore&, const std::vector<RecentItem>&)> act;
    };
    // Each act is one store operation that could delete, move or list what sits behind the link.
    const std::vector<Case> cases = {
        {"a save with `recent` a link", Linked::RecentFolder,
         [](RecentStore& store, const std::vector<RecentItem>& items) { (void)store.save(items); }},
        {"a receive with `recent` a link", Linked::RecentFolder,
         [](RecentStore& store, const std::vector<RecentItem>&) {
             (void)store.add(files_pack({{"new.txt", "new"}}), {false, TransferMethod::Codes, "new.txt", false});
         }},
        {"clearing with `recent` a link", Linked::RecentFolder,
         [](RecentStore& store, const std::vector<RecentItem>&) { (void)store.clear(); }},
        {"a broken list with `recent` a link", Linked::RecentFolder,
         [](RecentStore& store, const std::vector<RecentItem>& items) {
             write_text(store.config_dir() / "recent.json", "garbage");
             (void)store.save(items);
         }},
        {"the size clean-up with an item's folder a link", Linked::ItemFolder,
         [](RecentStore& store, const std::vector<RecentItem>& items) { (void)store.save(items); }},
        {"removing an item whose folder is a link", Linked::ItemFolder,
         [](RecentStore& store, const std::vector<RecentItem>& items) { (void)store.remove(items[1].id); }},
        {"the size clean-up with an item's files a link", Linked::FilesFolder,
         [](RecentStore& store, const std::vector<RecentItem>& items) { (void)store.save(items); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path config = dir.path() / "config";
        const fs::path victim = dir.path() / "victim";
        RecentStore store(config, fixed_hooks(1700000200));
        // The newest item passes 400 MiB, so the older one's files are due to go.
        std::vector<RecentItem> items = {listed_item("1700000100-0001"), listed_item("1700000000-0002")};
        sparse_file(store.files_folder(items[0].id) / "big.bin", kMaxKeptBytes + 1);
        // The outside folder holds a file for each layout the link could expose: as a files
        // folder, as the older item's folder under recent, and a stray id-like folder that would
        // look unlisted when recent itself is the link.
        write_text(victim / "files" / "precious.txt", "precious");
        write_text(victim / "1700000000-0002" / "files" / "precious.txt", "precious");
        write_text(victim / "stray-0000" / "x.txt", "stray");
        // For the item and files cases, the link replaces the older item's folder, the one the
        // size rule wants to clear.
        switch (c.linked) {
            case Linked::RecentFolder:
                fs::remove_all(config / "recent");
                fs::create_directory_symlink(victim, config / "recent");
                break;
            case Linked::ItemFolder: fs::create_directory_symlink(victim, store.item_folder(items[1].id)); break;
            case Linked::FilesFolder:
                fs::create_directories(store.item_folder(items[1].id));
                fs::create_directory_symlink(victim / "files", store.files_folder(items[1].id));
                break;
        }
        ASSERT_TRUE(store.save(items)) << c.what;  // the first save, before the act
        // Taken after a first save, which must already have left all three outside files in place,
        // so the act is compared against an untouched outside tree.
        const auto before = tree_of(victim);
        EXPECT_EQ(before.size(), 3u) << c.what;
        // Through a linked item or files folder, the older item must show no kept files and no
        // kept bytes.
        EXPECT_TRUE(store.list_kept_files(items[1]).empty()) << c.what << ": a foreign file was listed";
        EXPECT_EQ(store.kept_bytes(items[1]), 0u) << c.what;

        c.act(store, items);
        EXPECT_EQ(tree_of(victim), before) << c.what;
        // A stray folder behind a linked recent folder must not be moved into recent-set-aside
        // either.
        EXPECT_FALSE(fs::exists(config / "recent-set-aside" / "stray-0000")) << c.what;
    }
}

// A receive into a store whose folder had been replaced by a link keeps its
// files in a real folder again.
TEST(RecentStoreLinks, AReceiveReplacesALinkedStoreFolderByARealOne) {
    TempDir dir;
    const fs::path victim = dir.path() / "victim";
    fs::create_directories(victim);
    RecentStore store(dir.path() / "config");
    fs::create_directories(store.config_dir());
    fs::create_directory_symlink(victim, store.config_dir() / "recent");
    // The receive must succeed and keep its files under a real recent folder.
    auto added = store.add(files_pack({{"new.txt", "new"}}), {false, TransferMethod::Codes, "new.txt", false});
    ASSERT_TRUE(added) << added.error().message();
    // symlink_status does not follow links, so a directory type here means the link itself was
    // replaced. The outside folder stays empty.
    EXPECT_EQ(fs::symlink_status(store.config_dir() / "recent").type(), fs::file_type::directory);
    EXPECT_EQ(content_of(store.files_folder(added->id) / "new.txt"), "new");
    EXPECT_TRUE(fs::is_empty(victim));
}

// Whatever sits in the list's place, loading answers at once and reads no
// more than a small list needs.
TEST(RecentStoreLoad, AListThatIsNotAPlainSmallFileReadsAsBroken) {
    // One valid entry, used in a proper list at the end, in the link case, and as the body padded
    // to 17 MiB.
    const std::string good = R"({"id":"1700000000-0001","sent":false,"method":"fast","title":"a","bytes":1,)"
                             R"("hash":"ab","at":1,"kind":"file","snippet":null,"saved_to":null})";
    std::string deep = R"([{"id":"1700000000-0001","sent":false,"method":"fast","title":"a","bytes":1,)"
                       R"("hash":"ab","at":1,"kind":"file","snippet":null,"saved_to":null,"extra":)";
    // Two hundred nested arrays under an extra key: still valid JSON, but nesting deeper than any
    // real list has.
    deep += std::string(200, '[') + std::string(200, ']') + "}]";
    struct Case {
        const char* what;
        std::function<void(const fs::path& list, const fs::path& elsewhere)> make;
    };
    // Every case must load as empty, none may block, and none may be read in full.
    const std::vector<Case> cases = {
        {"a FIFO", [](const fs::path& list, const fs::path&) { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }},
        {"a link to a valid list",
         [&](const fs::path& list, const fs::path& elsewhere) {
             // Even a link to a well-formed list reads as broken, because the list's own place
             // must hold a plain file.
             write_text(elsewhere, "[" + good + "]");
             fs::create_symlink(elsewhere, list);
         }},
        {"a link to a FIFO",
         [](const fs::path& list, const fs::path& elsewhere) {
             // Opening a FIFO for reading blocks until a writer opens it, so a loader that opened
             // it plainly, or followed the link to it, would hang.
             ASSERT_EQ(::mkfifo(elsewhere.c_str(), 0600), 0);
             fs::create_symlink(elsewhere, list);
         }},
        {"a folder", [](const fs::path& list, const fs::path&) { fs::create_directories(list); }},
        {"nesting deeper than any list needs", [&](const fs::path& list, const fs::path&) { write_text(list, deep); }},
        {"17 MiB", [&](const fs::path& list,
                       const fs::path&) { write_text(list, "[" + good + std::string(17 * kMib, ' ') + "]"); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path list = dir.path() / "recent.json";
        c.make(list, dir.path() / "elsewhere");
        RecentStore store(dir.path());
        // load runs on another thread, so a hang shows up as a timeout instead of stalling the
        // whole suite.
        auto loading = std::async(std::launch::async, [&] { return store.load(); });
        if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open go on, so that the test can end.
            ::close(::open(list.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << c.what << ": loading waited on it";
        }
        // get waits for load to finish, which the unblocking open above allows even after a
        // timeout.
        EXPECT_TRUE(loading.get().empty()) << c.what;
    }
    TempDir dir;
    write_text(dir.path() / "recent.json", "[" + good + "]");
    // The same entry, as a plain small file, does load. So the cases above are refused for their
    // form alone, not for their content.
    EXPECT_EQ(RecentStore(dir.path()).load().size(), 1u) << "a plain list still loads";
}

// --- Recording --------------------------------------------------------------------------

TEST(RecentStoreAdd, KeepsFilesSnippetAndThumbnail) {
    TempDir dir;
    std::vector<fs::path> thumbnail_sources;
    // Clock 1700000000 and a first draw of 7 give the id 1700000000-0007, the seconds followed by
    // the draw padded to four digits.
    RecentStoreHooks hooks = fixed_hooks(1700000000, {7});
    // Records each file the store asks to thumbnail and returns fixed bytes, which must then
    // appear at thumbnail_path.
    hooks.make_thumbnail = [&](const fs::path& source) -> std::optional<Bytes> {
        thumbnail_sources.push_back(source);
        return Bytes{'P', 'N', 'G', '!'};
    };
    RecentStore store(dir.path(), hooks);
    const std::string long_text(1000, 'x');
    // Four files of 1000, 1, 4 and 3 bytes, so bytes totals 1008. The name and the final true are
    // passed through into the item, which comes out as a protected Tree.
    auto added = store.add(
        files_pack({{"b/notes.TXT", long_text}, {"a.bin", "\x01"}, {"c/z.JPG", "jpeg"}, {"d.png", "png"}}, "Holiday"),
        {false, TransferMethod::WiFi, "Holiday", true});
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(added->id, "1700000000-0007");
    EXPECT_EQ(added->kind, ItemKind::Tree);
    EXPECT_EQ(added->file_count, 4u);
    EXPECT_EQ(added->bytes, 1000u + 1 + 4 + 3);
    EXPECT_TRUE(added->protected_item);
    // The snippet is the first 400 characters of the 1000-character text entry.
    EXPECT_EQ(added->snippet, std::string(400, 'x'));
    ASSERT_EQ(thumbnail_sources.size(), 1u);  // only the first picture is tried
    // In pack order, c/z.JPG is the first picture, with an upper-case extension, so d.png is never
    // tried.
    EXPECT_EQ(thumbnail_sources.front(), store.files_folder(added->id) / "c" / "z.JPG");
    EXPECT_EQ(content_of(store.thumbnail_path(added->id)), "PNG!");
    EXPECT_EQ(store.list_kept_files(*added).size(), 4u);
    EXPECT_EQ(store.load(), std::vector<RecentItem>{*added});
    // Kept files never carry an execute bit.
    for (const fs::path& file : store.list_kept_files(*added)) {
        EXPECT_EQ(
            fs::status(file).permissions() & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
            fs::perms::none);
    }
}

TEST(RecentStoreAdd, KeepsTextWholeWithAShortSnippet) {
    TempDir dir;
    RecentStore store(dir.path(), fixed_hooks(1700000000));
    std::string text;
    for (int i = 0; i < 500; ++i) text += "é";  // 2 bytes each: the snippet counts characters
    auto packed = pack::pack_text(pack::PayloadKind::Markdown, as_bytes(text));
    ASSERT_TRUE(packed);
    auto added = store.add(packed->bytes, {true, TransferMethod::Codes, "Text", false});
    ASSERT_TRUE(added);
    EXPECT_EQ(added->kind, ItemKind::Text);
    // 500 two-byte characters: a 400-character snippet is 800 bytes, so the cut falls on a
    // character boundary.
    EXPECT_EQ(added->snippet->size(), 800u);
    EXPECT_EQ(store.read_text(*added), text);
    // With text.txt gone from the item folder, read_text falls back to the snippet.
    fs::remove(store.item_folder(added->id) / "text.txt");
    EXPECT_EQ(store.read_text(*added), *added->snippet);
}

TEST(RecentStoreAdd, IdsAreUniqueAgainstExistingFolders) {
    TempDir dir;
    // The same second and the same draw three times, then a free one.
    RecentStore store(dir.path(), fixed_hooks(1700000000, {5, 5, 5, 5, 6}));
    ASSERT_TRUE(store.save({}));
    // A folder already holding the id that a draw of 5 gives, so add must keep drawing until the
    // id's folder is free.
    fs::create_directories(store.item_folder("1700000000-0005"));  // left by someone else
    const Bytes pack = files_pack({{"a.txt", "a"}});
    auto first = store.add(pack, {false, TransferMethod::Codes, "a.txt", false});
    ASSERT_TRUE(first);
    // Neither item takes the foreign folder's id and the two never share one, so each lists
    // exactly its own file.
    EXPECT_NE(first->id, "1700000000-0005");
    auto second = store.add(pack, {false, TransferMethod::Codes, "a.txt", false});
    ASSERT_TRUE(second);
    EXPECT_NE(second->id, first->id);
    EXPECT_EQ(store.load().size(), 2u);
    EXPECT_EQ(store.list_kept_files(*first).size(), 1u);
    EXPECT_EQ(store.list_kept_files(*second).size(), 1u);
}

TEST(RecentStoreAdd, AFailedEntryMarksTheItemIncompleteAndKeepsThePack) {
    TempDir dir;
    RecentStore store(dir.path(), fixed_hooks(1700000000));
    // The second entry would overwrite the first: unpacking refuses it.
    const Bytes pack = raw_tree_pack({{"a.txt", 2, 0}, {"a.txt", 2, 2}, {"c.txt", 1, 4}}, "aabbc");
    // An entry that fails to unpack does not fail the add: the item is recorded as incomplete.
    auto added = store.add(pack, {false, TransferMethod::WiFi, "t", false});
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_TRUE(added->incomplete());
    // Only c.txt is named as missing, and the whole pack is kept byte for byte at
    // kept_payload_path.
    EXPECT_EQ(added->missing, (std::vector<std::string>{"c.txt"}));
    EXPECT_EQ(content_of(store.kept_payload_path(added->id)), std::string(as_text(pack)));
    EXPECT_EQ(store.load().front().missing_count, 1u);
    // remove deletes the item folder, kept pack included, along with the list entry.
    ASSERT_TRUE(store.remove(added->id));
    EXPECT_FALSE(fs::exists(store.item_folder(added->id)));
    EXPECT_TRUE(store.load().empty());
}

TEST(RecentStoreAdd, RecordingANewItemPrunesTheOldLargeOne) {
    TempDir dir;
    RecentStore store(dir.path(), fixed_hooks(1700000000));
    const RecentItem big = listed_item("1600000000-0001");
    sparse_file(store.files_folder(big.id) / "film.mkv", 500 * kMib);
    ASSERT_TRUE(store.save({big}));
    EXPECT_EQ(store.kept_bytes(big), 500 * kMib);  // the newest: kept for now
    // The new item becomes the newest, so the 500 MiB file now counts second and passes the limit.
    // Its files go, but its list entry stays.
    ASSERT_TRUE(store.add(files_pack({{"a.txt", "a"}}), {false, TransferMethod::Codes, "a.txt", false}));
    EXPECT_TRUE(store.list_kept_files(big).empty());
    EXPECT_EQ(store.load().size(), 2u);
}

TEST(RecentStoreAdd, SparedCopiesOutliveOtherSavesUntilTheLimitsAreApplied) {
    TempDir dir;
    RecentStore store(dir.path(), fixed_hooks(1700000000));
    const RecentItem newer = listed_item("1600000002-0001");
    const RecentItem older = listed_item("1600000001-0001");
    sparse_file(store.files_folder(newer.id) / "film.mkv", 300 * kMib);
    sparse_file(store.files_folder(older.id) / "photos.tar", 100 * kMib);
    ASSERT_TRUE(store.save({newer, older}));  // exactly 400 MiB
    // One more byte pushes the older copy out, unless it is spared.
    RecentRecordInput input{false, TransferMethod::Codes, "a.txt", false, {older.id}};
    // The fifth field lists item ids whose kept copies this add must not remove, even though 400
    // MiB plus the new byte is over the limit.
    auto added = store.add(files_pack({{"a.txt", "a"}}), input);
    ASSERT_TRUE(added);
    EXPECT_FALSE(store.list_kept_files(older).empty());
    // set_saved_to saves the list without applying the size rule, so the spared copy outlives it.
    ASSERT_TRUE(store.set_saved_to(newer.id, "/elsewhere"));  // any other save spares it too
    EXPECT_FALSE(store.list_kept_files(older).empty());
    // apply_limits runs the size rule with nothing spared: 1 byte, then 300 MiB, then 100 MiB
    // passes 400 MiB at the older item, so only its copy goes.
    ASSERT_TRUE(store.apply_limits());
    EXPECT_TRUE(store.list_kept_files(older).empty());
    EXPECT_FALSE(store.list_kept_files(newer).empty());
    EXPECT_FALSE(store.list_kept_files(*added).empty());
    EXPECT_EQ(store.load().size(), 3u);
}

// A pack in a file (a Wi-Fi receive) is kept exactly as the same pack in memory.
TEST(RecentStoreAddFile, KeepsWhatTheMemoryPathKeeps) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "é";
    auto text_pack = pack::pack_text(pack::PayloadKind::Markdown, as_bytes(text));
    ASSERT_TRUE(text_pack);
    std::string notes;
    // Twenty thousand short repeating lines give text that is compressed in the pack, so the file
    // path must decompress just as the memory path does.
    for (int i = 0; i < 20000; ++i) notes += fmt::format("line {}\n", i % 97);  // compressed on the way
    // Covers a tree, a single file, text and an incomplete pack, which each keep a different set
    // of files in the item folder.
    const struct {
        const char* what;
        Bytes pack;
    } cases[] = {
        {"files", files_pack({{"b/notes.txt", notes}, {"a.bin", "\x01"}, {"c/z.jpg", "jpeg"}}, "Holiday")},
        {"one file", files_pack({{"film.mkv", std::string(3000, 'f')}})},
        {"text", text_pack->bytes},
        // The second entry would overwrite the first: the item is incomplete and keeps the pack.
        {"incomplete", raw_tree_pack({{"a.txt", 2, 0}, {"a.txt", 2, 2}, {"c.txt", 1, 4}}, "aabbc")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir memory_dir;
        TempDir file_dir;
        RecentStoreHooks hooks = fixed_hooks(1700000000);
        // The thumbnail's bytes are the source file's name, so the item trees compare equal only
        // when both paths thumbnailed the same file.
        hooks.make_thumbnail = [](const fs::path& source) -> std::optional<Bytes> {
            const std::string name = source.filename().string();
            return Bytes(name.begin(), name.end());
        };
        RecentStore from_memory(memory_dir.path(), hooks);
        RecentStore from_file(file_dir.path(), hooks);
        // With no scripted draws every draw gives 42, and the clock is fixed, so both stores give
        // the item the same id.
        const RecentRecordInput input{false, TransferMethod::WiFi, "Holiday", false};
        auto expected = from_memory.add(c.pack, input);
        auto added = from_file.add(spooled(file_dir.path(), c.pack), input);
        ASSERT_TRUE(expected) << expected.error().message();
        ASSERT_TRUE(added) << added.error().message();
        // The item, the loaded list and every file in the item folder must match between the
        // memory and file paths.
        EXPECT_EQ(*added, *expected);
        EXPECT_EQ(from_file.load(), from_memory.load());
        const auto kept = tree_of(from_file.item_folder(added->id));
        EXPECT_FALSE(kept.empty());
        EXPECT_EQ(kept, tree_of(from_memory.item_folder(expected->id)));
    }
}

TEST(RecentStoreAddFile, RefusesADamagedPackAndKeepsNothing) {
    Bytes flipped = files_pack({{"a.txt", "abc"}, {"b.txt", "def"}});
    flipped.back() ^= 1;  // a payload byte: the digest no longer matches
    auto text_pack = pack::pack_text(pack::PayloadKind::Text, as_bytes(std::string_view("hello")));
    ASSERT_TRUE(text_pack);
    Bytes flipped_text = text_pack->bytes;
    flipped_text.back() ^= 1;
    Bytes cut = files_pack({{"a.txt", "abc"}});
    // Dropping the last two bytes leaves a payload shorter than the manifest states.
    cut.resize(cut.size() - 2);
    // Each damaged pack is tried in a fresh store.
    for (const Bytes& pack : {flipped, flipped_text, cut}) {
        TempDir dir;
        RecentStore store(dir.path(), fixed_hooks(1700000000));
        EXPECT_FALSE(store.add(spooled(dir.path(), pack), {false, TransferMethod::WiFi, "t", false}));
        EXPECT_TRUE(store.load().empty());
        // A refused pack leaves no list entry and not even an empty item folder under recent.
        EXPECT_TRUE(names_in(dir.path() / "recent").empty());
    }
}

// --- Other operations -------------------------------------------------------------------

TEST(RecentStoreOps, RemoveClearAndSavedTo) {
    TempDir dir;
    // Draws 1 and 2 give the two items ids ending 0001 and 0002 within the same second.
    RecentStore store(dir.path(), fixed_hooks(1700000000, {1, 2}));
    auto a = store.add(files_pack({{"a.txt", "a"}}), {false, TransferMethod::Codes, "a.txt", false});
    auto b = store.add(files_pack({{"b.txt", "b"}}), {true, TransferMethod::Paper, "b.txt", false});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(store.set_saved_to(a->id, "/tmp/x/a.txt"));
    auto listed = store.load();
    ASSERT_EQ(listed.size(), 2u);
    // a, added first, sits second in the loaded list.
    EXPECT_EQ(listed[1].saved_to, "/tmp/x/a.txt");
    ASSERT_TRUE(store.remove(b->id));
    EXPECT_FALSE(fs::exists(store.item_folder(b->id)));
    EXPECT_EQ(store.load().size(), 1u);
    // clear removes the recent folder and the list file both.
    ASSERT_TRUE(store.clear());
    EXPECT_FALSE(fs::exists(dir.path() / "recent"));
    EXPECT_FALSE(fs::exists(dir.path() / "recent.json"));
    EXPECT_TRUE(store.load().empty());

    // A folder in the list's place does not stop Clear; it is set aside whole.
    write_text(dir.path() / "recent.json" / "theirs.txt", "theirs");
    // A folder in the list's place does not make clear fail; it is renamed to recent.json.broken
    // with its contents inside.
    ASSERT_TRUE(store.clear());
    EXPECT_FALSE(fs::exists(dir.path() / "recent.json"));
    EXPECT_EQ(content_of(dir.path() / "recent.json.broken" / "theirs.txt"), "theirs");
}

TEST(RecentStoreExport, FreeNamesAndNoExecuteBits) {
    TempDir dir;
    RecentStore store(dir.path() / "config", fixed_hooks(1700000000, {1, 2}));
    const fs::path out = dir.path() / "out";
    // A file already at the single item's name must be left as it is, so the export takes "report
    // (2).pdf".
    write_text(out / "report.pdf", "theirs");

    auto single = store.add(files_pack({{"report.pdf", "ours"}}), {false, TransferMethod::Codes, "report.pdf", false});
    ASSERT_TRUE(single);
    // An execute bit set on the kept copy must not carry over to the exported file.
    fs::permissions(store.list_kept_files(*single).front(), fs::perms::owner_exec, fs::perm_options::add);
    auto exported = store.export_kept(*single, out);
    ASSERT_TRUE(exported) << exported.error().message();
    EXPECT_EQ(*exported, out / "report (2).pdf");
    EXPECT_EQ(content_of(*exported), "ours");
    EXPECT_EQ(content_of(out / "report.pdf"), "theirs");
    EXPECT_EQ(fs::status(*exported).permissions() & fs::perms::owner_exec, fs::perms::none);

    // The title ":::" names the folder of a multi-file export, with each ':' written as '_'. The
    // entries keep their relative paths inside it.
    auto many = store.add(files_pack({{"x/1.txt", "1"}, {"2.txt", "2"}}), {false, TransferMethod::Codes, ":::", false});
    ASSERT_TRUE(many);
    exported = store.export_kept(*many, out);
    ASSERT_TRUE(exported);
    EXPECT_EQ(*exported, out / "___");
    EXPECT_EQ(content_of(out / "___" / "x" / "1.txt"), "1");
    EXPECT_EQ(content_of(out / "___" / "2.txt"), "2");
    // Exporting the same item again takes the next free folder name.
    EXPECT_EQ(store.export_kept(*many, out).value_or(fs::path()), out / "___ (2)");

    // No kept copy, or an unwritable folder: an error, nothing written.
    fs::remove_all(store.files_folder(many->id));
    EXPECT_FALSE(store.export_kept(*many, out));
    // A target that is an existing file, not a folder, makes the export fail.
    EXPECT_FALSE(store.export_kept(*single, dir.path() / "out" / "report.pdf"));
}

// --- A writer killed mid-save -----------------------------------------------------------

TEST(RecentStoreDurability, AWriterKilledMidSaveLeavesTheOldListIntact) {
    TempDir dir;
    const std::vector<RecentItem> old_list = {listed_item("1700000000-0001", "old")};
    {
        RecentStore store(dir.path());
        ASSERT_TRUE(store.save(old_list));
    }
    // A large list takes a while to write; the child saves it over and over
    // and is killed while a temporary file is being written.
    std::vector<RecentItem> new_list;
    new_list.reserve(40);
    // Forty items with 200,000-character titles make a list of about 8 MB. Writing it takes long
    // enough that a kill can land while the temporary file is being written.
    for (int i = 0; i < 40; ++i)
        new_list.push_back(listed_item(fmt::format("17000000{:02}-0002", i), std::string(200000, 'n')));
    // Three rounds, each killing the writer at a slightly different moment.
    for (int round = 0; round < 3; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this loop; it ends only when killed, so it never runs the
        // parent's checks.
        if (child == 0) {
            RecentStore store(dir.path());
            for (;;) (void)store.save(new_list);
        }
        // Wait for a temporary file to appear, then kill at once (or after a short while).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool mid_write = false;
        // Busy-polls the config folder, for at most 20 seconds, until a name ending in .tmp shows
        // that a save is under way.
        while (!mid_write && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& name : names_in(dir.path())) mid_write = mid_write || name.ends_with(".tmp");
        }
        // Round 0 kills at once; rounds 1 and 2 wait 3 and 6 ms, so the kill lands at different
        // points in the write.
        if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(3 * round));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // A kill that never found a temporary file would prove nothing about a mid-write death.
        EXPECT_TRUE(mid_write);

        RecentStore store(dir.path());
        // A fresh store reads whatever the killed writer left on disk.
        const auto listed = store.load();
        // Either list whole, never a broken or empty one.
        EXPECT_TRUE(listed == old_list || listed == new_list) << "round " << round << ": " << listed.size();
        EXPECT_FALSE(fs::exists(dir.path() / "recent.json.broken"));
    }
}

// --- Opening kept files -----------------------------------------------------------------

TEST(KeptFileOpening, OnlyDocumentsPicturesSoundsVideosAndTextsAreOpened) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        bool executable;
        bool opened;
    };
    const std::string jpeg("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
    const std::string elf =
        "\x7f"
        "ELF\x02\x01";
    // Each case holds a name, the first bytes written, whether an execute bit is added, and
    // whether the file may be opened directly.
    const std::vector<Case> cases = {
        {"holiday.jpg", jpeg, false, true},
        {"notes.txt", "hello", false, true},
        {"notes.md", "# Notes", false, true},
        {"shopping", "just words\n", false, true},
        {"report.pdf", "%PDF-1.4\n", false, true},
        {"song.mp3", "ID3\x03", false, true},
        {"letter.docx", "PK\x03\x04", false, true},
        // The database's own executable, script and desktop-entry types.
        {"holiday.jpg.desktop", "[Desktop Entry]\nExec=sh", false, false},
        {"run.SH", "echo", false, false},
        {"tool.py", "print(1)", false, false},
        {"setup.exe", "MZ", false, false},
        {"launcher.AppImage", elf, false, false},
        {"Setup.jar", "PK\x03\x04", false, false},
        {"package.deb", "!<arch>\ndebian-binary", false, false},
        // Not on the list: shown in a browser that runs their scripts, or unknown.
        {"page.html", "<html><script>", false, false},
        {"drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\">", false, false},
        {"macros.docm", "PK\x03\x04", false, false},
        {"data.bin", std::string("\x00\x01\x02\x03\xfe", 5), false, false},
        // A disguise: the name says picture, the first bytes say program.
        {"holiday.jpg", "[Desktop Entry]\nExec=sh", false, false},
        {"notes.txt", "#!/bin/sh\necho", false, false},
        {"script", "#!/bin/sh\necho", false, false},
        {"tool", elf, false, false},
        {"plain.txt", "data", true, false},
    };
    // Each case is written in its own numbered folder, so the same name can appear in several
    // cases.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const fs::path file = dir.path() / std::to_string(i) / cases[i].name;
        write_text(file, cases[i].content);
        if (cases[i].executable) fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
        // The failure message shows the type mime_type_of gives for the content, showing what the
        // decision was based on.
        EXPECT_EQ(may_open_directly(file), cases[i].opened)
            << cases[i].name << " (" << mime_type_of(file, as_bytes(cases[i].content)) << ")";
    }
    // A missing file and a folder, even with a text name, are refused.
    EXPECT_FALSE(may_open_directly(dir.path() / "missing.txt"));
    fs::create_directories(dir.path() / "folder.txt");
    EXPECT_FALSE(may_open_directly(dir.path() / "folder.txt"));
    // A link is refused even when it points at the first case's picture, which may itself be
    // opened.
    fs::create_symlink(dir.path() / "0" / "holiday.jpg", dir.path() / "link.jpg");
    EXPECT_FALSE(may_open_directly(dir.path() / "link.jpg"));
}

}  // namespace
}  // namespace glint::app
