/*
 * Checks the store that keeps partly received payloads on disk so a later receive can continue.
 * Each kept file is keyed by sender identity, total length and digest, is named only by a hash and
 * is private to the user. It is refused when it or its folder could be reached through links or by
 * others, and it is swept by age, count and size. The last two tests run real fetches over session
 * pairs, with one thread playing the sender, to show a restart resuming from kept bytes and
 * damaged kept bytes being dropped.
 */
#include "glint/wifi/resume_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "glint/wifi/transfer.hpp"
#include "session_pair.hpp"
#include "support/random_bytes.hpp"
#include "support/temp_dir.hpp"

namespace glint::wifi {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

// Every byte is set to `seed`, so each seed gives a distinct digest without hashing anything.
Digest digest_of(std::uint8_t seed) {
    Digest digest{};
    digest.fill(seed);
    return digest;
}

// On failure the error text is recorded as a test failure and nullptr is returned; the default
// identity is a name and an address joined by '|'.
std::shared_ptr<ResumeStore> open_store(const fs::path& folder, const std::string& identity = "Desk|192.168.1.20") {
    auto store = ResumeStore::open(folder, identity);
    EXPECT_TRUE(store) << (store ? "" : store.error().message());
    return store ? *store : nullptr;
}

// Fills the file from offset 0; the tests then expect `count` as the kept length a later take
// reports.
void write_bytes(const SpoolFile& file, std::size_t count) { ASSERT_TRUE(file.write_at(0, Bytes(count, 0x5a))); }

// Errors are ignored, so a missing folder yields an empty set.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) names.insert(entry.path().filename().string());
    return names;
}

// Backdates both access and modification times by `age`; lutimes changes a link itself rather than
// its target.
void set_age(const fs::path& path, std::chrono::seconds age) {
    const auto when = Clock::to_time_t(Clock::now() - age);
    const timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0);
}

TEST(ResumeStore, KeepsABrokenReceiveForTheSamePayloadFromTheSameSender) {
    TempDir dir;
    const fs::path folder = dir.path() / std::string(kResumeFolderName);
    {
        auto store = open_store(folder);
        auto first = store->take(5000, digest_of(1));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->length, 0u);
        write_bytes(first->file, 1200);
    }
    // A new process: another store object on the same folder.
    auto store = open_store(folder);
    auto again = store->take(5000, digest_of(1));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->length, 1200u);

    // Each case changes exactly one of digest, total length and identity from the first receive,
    // and any one change must find nothing kept.
    struct Other {
        const char* what;
        std::string identity;
        std::uint64_t total;
        std::uint8_t hash_seed;
    };
    for (const Other& other :
         {Other{"another hash", "Desk|192.168.1.20", 5000, 2}, Other{"another length", "Desk|192.168.1.20", 5001, 1},
          Other{"another sender", "Attic|192.168.1.21", 5000, 1}}) {
        auto elsewhere = open_store(folder, other.identity);
        auto taken = elsewhere->take(other.total, digest_of(other.hash_seed));
        ASSERT_TRUE(taken) << other.what;
        EXPECT_EQ(taken->length, 0u) << other.what;
    }
}

TEST(ResumeStore, NamesCarryNothingButAHash) {
    TempDir dir;
    auto store = open_store(dir.path() / "kept", "Desk 4821|192.168.1.20");
    const std::string name = store->file_name(5000, digest_of(1));
    // A 32-character hash followed by ".part": neither the sender's name nor its address may show,
    // yet the digest and the length each change the name.
    EXPECT_EQ(name.size(), 32u + 5u);
    EXPECT_TRUE(name.ends_with(".part"));
    EXPECT_EQ(name.find("Desk"), std::string::npos);
    EXPECT_EQ(name.find("192"), std::string::npos);
    EXPECT_NE(name, store->file_name(5000, digest_of(2)));
    EXPECT_NE(name, store->file_name(5001, digest_of(1)));
}

TEST(ResumeStore, AKeptFileLongerThanTheOfferIsEmptied) {
    TempDir dir;
    auto store = open_store(dir.path() / "kept");
    // 150 bytes kept for a 100-byte offer cannot be a prefix of it, so take truncates the file and
    // starts again at 0.
    write_bytes(store->take(100, digest_of(1))->file, 150);
    auto taken = store->take(100, digest_of(1));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->length, 0u);
    EXPECT_EQ(*taken->file.size(), 0u);
}

TEST(ResumeStore, ForgettingRemovesTheFileAndThenTheEmptyFolder) {
    TempDir dir;
    const fs::path folder = dir.path() / "kept";
    auto store = open_store(folder);
    ASSERT_TRUE(store->take(10, digest_of(1)));
    ASSERT_TRUE(store->take(20, digest_of(2)));
    // Forgetting one of two files leaves the other; forgetting the last one also removes the
    // folder, now empty.
    store->forget(10, digest_of(1));
    EXPECT_EQ(names_in(folder), std::set<std::string>{store->file_name(20, digest_of(2))});
    store->forget(20, digest_of(2));
    EXPECT_FALSE(fs::exists(folder));
}

TEST(ResumeStore, FilesAndTheFolderAreTheUsersAlone) {
    TempDir dir;
    const fs::path folder = dir.path() / "kept";
    auto store = open_store(folder);
    ASSERT_TRUE(store->take(10, digest_of(1)));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // Only the owner may read, write or enter the folder (0700) and read or write each kept file
    // (0600).
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((folder / store->file_name(10, digest_of(1))).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ResumeStore, RefusesAFolderOthersCouldUse) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const std::vector<Case> cases = {
        {"open to others",
         [](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms::all);
         }},
        {"open to the group",
         [](const fs::path& p) {
             fs::create_directory(p);
             fs::permissions(p, fs::perms::owner_all | fs::perms::group_all);
         }},
        {"a link to a private folder",
         [&](const fs::path& p) {
             fs::create_directory(dir.path() / "real");
             fs::permissions(dir.path() / "real", fs::perms::owner_all);
             // Even a link to a folder that is itself private is refused, as is a plain file in
             // the folder's place.
             fs::create_directory_symlink(dir.path() / "real", p);
         }},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own name, kept0 to kept3, so one case's leftovers cannot affect the
        // next.
        const fs::path folder = dir.path() / ("kept" + std::to_string(n++));
        c.make(folder);
        EXPECT_FALSE(ResumeStore::open(folder, "Desk|192.168.1.20")) << c.what;
    }
}

TEST(ResumeStore, AKeptNameThatIsALinkIsNeitherFollowedNorWritten) {
    TempDir dir;
    const fs::path folder = dir.path() / "kept";
    auto store = open_store(folder);
    const fs::path outside = dir.path() / "outside.txt";
    std::ofstream(outside) << "precious";
    const fs::path name = folder / store->file_name(100, digest_of(1));
    // A symbolic link planted under the kept name must make take fail rather than write through to
    // its target.
    fs::create_symlink(outside, name);
    EXPECT_FALSE(store->take(100, digest_of(1)));
    // A second name for a file elsewhere is no kept payload either.
    const fs::path other = folder / store->file_name(200, digest_of(2));
    // A hard link gives the outside file a second name inside the folder; take must refuse that
    // too.
    ASSERT_EQ(::link(outside.c_str(), other.c_str()), 0);
    EXPECT_FALSE(store->take(200, digest_of(2)));
    std::ifstream in(outside);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
    // The sweep leaves both alone.
    store->sweep({.max_age = 0s, .max_files = 0, .max_bytes = 0}, Clock::now());
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_TRUE(fs::exists(other));
}

TEST(ResumeStore, SweepsByAgeThenCountThenSize) {
    struct Kept {
        std::uint8_t seed;
        std::chrono::seconds age;
        std::size_t size;
    };
    struct Case {
        const char* what;
        std::vector<Kept> kept;
        ResumeLimits limits;
        std::set<std::uint8_t> left;  // seeds of the files that stay
    };
    // With the defaults, a file eight days old goes and five files are cut to four, the oldest
    // first.
    const ResumeLimits defaults;
    // Size cases: 600 + 300 + 300 = 1200 bytes exceed 1000, and removing the oldest (600) is
    // enough; in the last case only the 5000-byte file goes, leaving 200 bytes, although seed 1 is
    // older.
    const std::vector<Case> cases = {
        {"all young and few", {{1, 10s, 10}, {2, 20s, 10}}, defaults, {1, 2}},
        {"older than a week", {{1, 10s, 10}, {2, std::chrono::hours(24 * 8), 10}}, defaults, {1}},
        {"past the count the oldest go",
         {{1, 50s, 10}, {2, 40s, 10}, {3, 30s, 10}, {4, 20s, 10}, {5, 10s, 10}},
         defaults,
         {2, 3, 4, 5}},
        {"past the size the older go",
         {{1, 30s, 600}, {2, 20s, 300}, {3, 10s, 300}},
         {.max_age = defaults.max_age, .max_files = 4, .max_bytes = 1000},
         {2, 3}},
        {"one too large for the size limit goes alone",
         {{1, 30s, 100}, {2, 20s, 5000}, {3, 10s, 100}},
         {.max_age = defaults.max_age, .max_files = 4, .max_bytes = 1000},
         {1, 3}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path folder = dir.path() / "kept";
        auto store = open_store(folder);
        for (const Kept& kept : c.kept) {
            // Each offer claims 1 MiB, more than any size written, so take keeps what was written
            // instead of emptying it as too long.
            write_bytes(store->take(1 << 20, digest_of(kept.seed))->file, kept.size);
            set_age(folder / store->file_name(1 << 20, digest_of(kept.seed)), kept.age);
        }
        // A file the store did not name must survive every sweep.
        std::ofstream(folder / "notes.txt") << "not ours to sweep";
        store->sweep(c.limits, Clock::now());
        std::set<std::string> expected = {"notes.txt"};
        for (std::uint8_t seed : c.left) expected.insert(store->file_name(1 << 20, digest_of(seed)));
        EXPECT_EQ(names_in(folder), expected) << c.what;
    }
}

// --- a receive across a restart, on one connection each ---

Bytes offer_message(std::uint64_t total, const Digest& hash) {
    // Offer message: type byte 4, the total length as 8 little-endian bytes, then the digest.
    Bytes out = {4};
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
    out.insert(out.end(), hash.begin(), hash.end());
    return out;
}

Bytes chunk_message(std::uint64_t offset, ByteView data) {
    // Chunk message: type byte 6, the offset as 8 little-endian bytes, then the data.
    Bytes out = {6};
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(offset >> (8 * i)));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A fetch into `store` that gets the first `held` bytes before the sender goes away.
void receive_part(ResumeStore& store, const Bytes& payload, std::size_t held) {
    auto pair = test::session_pair();
    std::optional<FetchProgress> kept;
    // fetch runs on its own thread while this one plays the sender by hand; `kept` starts empty,
    // so any resume has to come from the store.
    auto receiver = std::async(std::launch::async, [&] { return fetch(pair.b, kept, {}, {.resume = &store}); });
    ASSERT_TRUE(send_message(pair.a, offer_message(payload.size(), blake3(payload))));
    ASSERT_TRUE(receive_message(pair.a));  // the resume request
    ASSERT_TRUE(send_message(pair.a, chunk_message(0, ByteView(payload).first(held))));
    (void)pair.a.socket.socket.close();
    // Once the socket closes mid-payload, fetch must fail, leaving the `held` bytes on disk.
    EXPECT_FALSE(receiver.get());
}

TEST(ResumeStore, AReceiveStartedAgainAsksOnlyForTheRest) {
    TempDir dir;
    const fs::path folder = dir.path() / "kept";
    const Bytes payload = random_bytes(1'500'000, 9);
    // A first receive keeps 300,000 of the 1,500,000 bytes, and its store object is dropped at the
    // end of the statement.
    receive_part(*open_store(folder), payload, 300'000);

    auto store = open_store(folder);
    auto pair = test::session_pair();
    std::vector<std::uint64_t> served;
    auto sender = std::async(std::launch::async, [&] {
        // Records how many bytes the sender has served at each progress report.
        return offer(pair.a, payload, [&](std::uint64_t done, std::uint64_t) { served.push_back(done); });
    });
    std::optional<FetchProgress> kept;  // nothing in memory: a new process
    std::vector<std::pair<std::uint64_t, std::uint64_t>> resumed;
    const auto got =
        fetch(pair.b, kept, {}, {.resume = store.get(), .resumed = [&](std::uint64_t done, std::uint64_t total) {
                                     resumed.emplace_back(done, total);
                                 }});
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_TRUE(sender.get());
    EXPECT_EQ(*got->read_all(payload.size()), payload);
    // The sender starts at 300,000, so its reports read 1,348,576 (300,000 plus 1,048,576), then
    // 1,500,000.
    EXPECT_EQ(served, (std::vector<std::uint64_t>{300'000 + 1'048'576, 1'500'000}));
    // The resumed callback fires once, with the kept 300,000 of 1,500,000.
    EXPECT_EQ(resumed, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{300'000, 1'500'000}}));
    EXPECT_FALSE(fs::exists(folder));  // nothing is left once the payload is whole
}

TEST(ResumeStore, KeptBytesThatDoNotHashAsOfferedAreDroppedNotResumedAgain) {
    TempDir dir;
    const fs::path folder = dir.path() / "kept";
    const Bytes payload = random_bytes(200'000, 4);
    auto store = open_store(folder);
    // Here the same store object stays open across the broken receive and the retry.
    receive_part(*store, payload, 50'000);
    {
        // Damaged on disk while the receive was stopped.
        std::fstream file(folder / store->file_name(payload.size(), blake3(payload)),
                          std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(10);
        // One bit of byte 10 is flipped in the kept file, so the payload rebuilt from it no longer
        // matches the offered digest.
        file.put(static_cast<char>(payload[10] ^ 1));
    }
    auto pair = test::session_pair();
    auto sender = std::async(std::launch::async, [&] { return offer(pair.a, payload, {}); });
    std::optional<FetchProgress> kept;
    const auto got = fetch(pair.b, kept, {}, {.resume = store.get()});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().wifi_reason(), WifiReason::DataDamaged);
    (void)pair.b.socket.socket.close();  // no receipt comes
    (void)sender.get();
    // The bad kept file is gone, so the next attempt starts from zero.
    EXPECT_FALSE(fs::exists(folder / store->file_name(payload.size(), blake3(payload))));
}

}  // namespace
}  // namespace glint::wifi
