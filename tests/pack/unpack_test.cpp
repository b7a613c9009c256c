/*
 * Drives unpack_to_dir, which reads a pack from memory, and unpack_file_to_dir, which reads the
 * same bytes from a SpoolFile, with packs built by hand. Each test checks what lands under a
 * destination folder and which error comes back. raw_pack assembles the bytes directly, so entries
 * a writer would never produce can still be fed in. Every test runs in the Unpack fixture, whose
 * TearDown checks that a sibling folder named outside still holds only its one untouched file, so
 * any write that escapes the destination fails the test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "glint/base/hash.hpp"
#include "glint/pack/manifest_json.hpp"
#include "glint/pack/pack_file.hpp"
#include "glint/pack/unpack.hpp"
#include "support/print_error.hpp"
#include "support/temp_dir.hpp"

namespace glint::pack {
namespace {

namespace fs = std::filesystem;

// A pack with whatever entries it is given, as a hostile sender would make it.
Bytes raw_pack(std::vector<PackEntry> entries, std::string_view payload_text,
               std::vector<std::string> empty_folders = {}) {
    // Both lengths and the BLAKE3 hash come from the payload as given, so only the entries can
    // disagree with it.
    const Bytes payload(payload_text.begin(), payload_text.end());
    Manifest m{.kind = PayloadKind::Tree,
               .name = "t",
               .uncompressed_len = payload.size(),
               .payload_len = payload.size(),
               .codec = Codec::None,
               .hash_blake3 = to_hex(blake3(payload)),
               .entries = std::move(entries),
               .empty_folders = std::move(empty_folders)};
    const std::string json = *manifest_to_json(m);
    // The header is four magic bytes, then the four bytes 1, 0, 0, 0, then the JSON length.
    Bytes out = {'G', 'P', 'P', 'K', 1, 0, 0, 0};
    // Writes the JSON length least significant byte first; for 300 bytes that is 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(json.size() >> (8 * i)));
    out.insert(out.end(), json.begin(), json.end());
    // The payload follows the JSON, and entry offsets count from its first byte: offset 0 in
    // WritesEntries reads the payload's opening AA.
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every path under a folder, links included but not followed.
std::set<std::string> listing(const fs::path& root) {
    std::set<std::string> out;
    // A folder that was never made lists as empty, which lets the refusal cases show that nothing
    // was created.
    if (!fs::exists(root)) return out;
    // recursive_directory_iterator does not follow directory links by default, so a link shows up
    // as one entry and its target's contents stay out.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        out.insert(it->path().lexically_relative(root).string());
    return out;
}

class Unpack : public ::testing::Test {
protected:
    // Each test gets a fresh outside folder holding keep.txt, with an empty destination beside it,
    // both inside the temporary folder.
    void SetUp() override {
        outside_ = tmp_.path() / "outside";
        dest_ = tmp_.path() / "dest";
        fs::create_directories(outside_);
        fs::create_directories(dest_);
        std::ofstream(outside_ / "keep.txt") << "untouched";
    }
    // Runs after every test: any file created, replaced or changed under outside, whether through
    // a link or a parent segment, fails here.
    void TearDown() override {
        EXPECT_EQ(listing(outside_), std::set<std::string>{"keep.txt"});
        EXPECT_EQ(read_text(outside_ / "keep.txt"), "untouched");
    }
    // Destination path as a string, in the form it takes inside error messages.
    std::string at(const fs::path& relative) const { return (dest_ / relative).string(); }

    TempDir tmp_;
    fs::path outside_, dest_;
};

TEST_F(Unpack, WritesEntriesUnderTheDestination) {
    // Payload AAyyyZ: a.txt takes 2 bytes at 0, x\y.txt 3 at 2, dot.txt 1 at 5, and the two empty
    // entries sit at offset 6, the payload's end, which must still be accepted.
    const Bytes pack = raw_pack(
        {{"a.txt", 2, 0}, {"x\\y.txt", 3, 2}, {"./dot.txt", 1, 5}, {"d//e/f.txt", 0, 6}, {"empty", 0, 6}}, "AAyyyZ");
    // The destination does not exist yet, so both levels have to be created.
    const fs::path nested = dest_ / "new" / "deeper";
    auto manifest = unpack_to_dir(pack, nested);
    ASSERT_TRUE(manifest) << manifest.error().message();
    EXPECT_EQ(manifest->entries.size(), 5u);
    // Backslashes split folders, ./ and doubled slashes collapse, and each intermediate folder
    // shows up in the listing.
    EXPECT_EQ(listing(nested),
              (std::set<std::string>{"a.txt", "x", "x/y.txt", "dot.txt", "d", "d/e", "d/e/f.txt", "empty"}));
    EXPECT_EQ(read_text(nested / "a.txt"), "AA");
    EXPECT_EQ(read_text(nested / "x" / "y.txt"), "yyy");
    EXPECT_EQ(read_text(nested / "dot.txt"), "Z");
    EXPECT_EQ(fs::file_size(nested / "empty"), 0u);

    // A pack with no entries succeeds and leaves nothing behind, even though its payload has bytes
    // that no entry claims.
    auto nothing = unpack_to_dir(raw_pack({}, "ignored"), dest_ / "none");
    ASSERT_TRUE(nothing);
    EXPECT_TRUE(listing(dest_ / "none").empty());
}

TEST_F(Unpack, RefusesHostileEntries) {
    struct Case {
        std::string name;
        std::vector<PackEntry> entries;
        std::string message;  // "{}" stands for the destination
        std::set<std::string> left;  // what the destination holds afterwards
    };
    // The payload is always xy, 2 bytes. Path refusals quote the entry as given, even when it is
    // empty; conflicts found while writing quote the full destination path. In the overflow case,
    // offset UINT64_MAX plus length 2 wraps past zero and must still be refused.
    const std::vector<Case> cases = {
        {"parent segment", {{"../keep.txt", 1, 0}}, "hostile path: ../keep.txt", {}},
        {"parent in the middle", {{"a/../../outside/x", 1, 0}}, "hostile path: a/../../outside/x", {}},
        {"backslash parent", {{"..\\outside\\x", 1, 0}}, "hostile path: ..\\outside\\x", {}},
        {"absolute", {{"/tmp/x", 1, 0}}, "hostile path: /tmp/x", {}},
        {"backslash absolute", {{"\\tmp\\x", 1, 0}}, "hostile path: \\tmp\\x", {}},
        {"drive", {{"C:x", 1, 0}}, "hostile path: C:x", {}},
        {"colon", {{"a/b:c", 1, 0}}, "hostile path: a/b:c", {}},
        {"empty path", {{"", 1, 0}}, "hostile path: ", {}},
        {"lone dot", {{".", 1, 0}}, "hostile path: .", {}},
        {"repeated", {{"a.txt", 1, 0}, {"a.txt", 1, 1}}, "hostile path: refusing to overwrite {}/a.txt", {"a.txt"}},
        {"file in the way", {{"a", 1, 0}, {"a/b.txt", 1, 1}}, "hostile path: {}/a", {"a"}},
        {"overflow", {{"a", 2, UINT64_MAX}}, "invalid pack: entry exceeds payload", {}},
        {"beyond payload", {{"a", 3, 0}}, "invalid pack: entry exceeds payload", {}},
        // Ranges are checked before the first file is written.
        {"after a good one", {{"ok", 1, 0}, {"bad", 1, 2}}, "invalid pack: entry exceeds payload", {}},
        {"same bytes twice", {{"a", 2, 0}, {"b", 2, 0}}, "invalid pack: overlapping entries", {}},
    };
    for (const Case& c : cases) {
        const Bytes pack = raw_pack(c.entries, "xy");
        // The reader of packs in files refuses the same way and leaves the same.
        auto file = SpoolFile::create(default_spool_folder());
        ASSERT_TRUE(file && file->write_at(0, pack));
        // The same pack goes through both readers, which must agree on the message and on what is
        // left behind.
        for (const bool from_file : {false, true}) {
            // Each case and reader writes to its own folder, so leftovers from one cannot trip the
            // next.
            const fs::path dest = dest_ / (c.name + (from_file ? " (file)" : ""));
            auto result = from_file ? unpack_file_to_dir(*file, dest) : unpack_to_dir(pack, dest);
            ASSERT_FALSE(result) << c.name;
            std::string expected = c.message;
            // Swaps the placeholder for the real destination; messages without one are compared
            // verbatim.
            if (auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, dest.string());
            EXPECT_EQ(result.error().message(), expected) << c.name << (from_file ? " (file)" : "");
            EXPECT_EQ(listing(dest), c.left) << c.name << (from_file ? " (file)" : "");
        }
    }
}

// Both readers make an entry with an executable bit executable and nothing
// more (no set-user-ID, whatever the source had; no private bits either),
// give each file its time, and make the empty folders.
TEST_F(Unpack, RestoresTheExecutableBitTimesAndEmptyFolders) {
    // Modes: 0755 stays 0755; 0600 becomes 0644 because it has no execute bit; 0100, execute for
    // the user alone, becomes 0755. plain carries no mode or time. 4'102'444'800 is beyond 2^31 -
    // 1, so the time must survive past the signed 32-bit range.
    const Bytes pack = raw_pack({{"run.sh", 2, 0, 0755, 1'700'000'000},
                                 {"notes/a.txt", 1, 2, 0600, 0},
                                 {"plain", 0, 3},
                                 {"user-x-only", 0, 3, 0100, 4'102'444'800}},
                                "#!x", {"logs", "cache/tmp", "notes"});
    auto file = SpoolFile::create(default_spool_folder());
    ASSERT_TRUE(file && file->write_at(0, pack));
    // Sets umask 022 for the loop so the expected 0644 and 0755 do not depend on the caller's
    // umask; the old value is put back after it.
    const ::mode_t umask_now = ::umask(022);
    for (const bool from_file : {false, true}) {
        SCOPED_TRACE(from_file ? "from a file" : "from memory");
        const fs::path dest = dest_ / (from_file ? "file" : "memory");
        auto result = from_file ? unpack_file_to_dir(*file, dest) : unpack_to_dir(pack, dest);
        ASSERT_TRUE(result) << result.error().message();
        const auto stat_of = [&](const char* relative) {
            struct stat info {};
            // lstat inspects a link at any of these paths itself, not its target.
            EXPECT_EQ(::lstat((dest / relative).c_str(), &info), 0) << relative;
            return info;
        };
        EXPECT_EQ(stat_of("run.sh").st_mode & 07777, 0755u);
        EXPECT_EQ(stat_of("run.sh").st_mtim.tv_sec, 1'700'000'000);
        EXPECT_EQ(stat_of("user-x-only").st_mode & 07777, 0755u);
        EXPECT_EQ(stat_of("user-x-only").st_mtim.tv_sec, 4'102'444'800);
        EXPECT_EQ(stat_of("notes/a.txt").st_mode & 07777, 0644u);
        EXPECT_EQ(stat_of("notes/a.txt").st_mtim.tv_sec, 0);
        // Without a time the file keeps the time it was written at.
        EXPECT_EQ(stat_of("plain").st_mode & 07777, 0644u);
        // plain had no time, so it is only checked to be later than the fixed time in the pack,
        // not against an exact value.
        EXPECT_GT(stat_of("plain").st_mtim.tv_sec, 1'700'000'000);
        // notes is both an empty folder and the parent of a file, and still appears once in the
        // listing.
        EXPECT_TRUE(S_ISDIR(stat_of("logs").st_mode));
        EXPECT_TRUE(S_ISDIR(stat_of("cache/tmp").st_mode));
        EXPECT_EQ(listing(dest), (std::set<std::string>{"run.sh", "notes", "notes/a.txt", "plain", "user-x-only",
                                                        "logs", "cache", "cache/tmp"}));
    }
    ::umask(umask_now);
}

// Empty folders are made as the files are: never through a link, never in
// place of a file.
TEST_F(Unpack, EmptyFoldersKeepToThePathRules) {
    // The link to outside sits in dest_, which every case below unpacks into.
    fs::create_directory_symlink(outside_, dest_ / "folder-link");
    struct Case {
        std::string name;
        std::vector<PackEntry> entries;
        std::vector<std::string> folders;
        std::string message;  // "{}" stands for the destination
    };
    // A link is reported at the link itself, even when the folder to make lies below it; a file
    // met where a folder is wanted is a hostile path.
    const std::vector<Case> cases = {
        {"through a link", {}, {"folder-link/new"}, "symlink escape at {}/folder-link"},
        {"a link itself", {}, {"folder-link"}, "symlink escape at {}/folder-link"},
        {"in place of a file", {{"a", 1, 0}}, {"a"}, "hostile path: {}/a"},
        {"below a file", {{"a", 1, 0}}, {"a/b"}, "hostile path: {}/a"},
    };
    for (const Case& c : cases) {
        const Bytes pack = raw_pack(c.entries, "xy", c.folders);
        auto file = SpoolFile::create(default_spool_folder());
        ASSERT_TRUE(file && file->write_at(0, pack));
        for (const bool from_file : {false, true}) {
            // Unpacked into the destination holding the link.
            const fs::path dest = dest_;
            auto result = from_file ? unpack_file_to_dir(*file, dest) : unpack_to_dir(pack, dest);
            ASSERT_FALSE(result) << c.name;
            std::string expected = c.message;
            expected.replace(expected.find("{}"), 2, dest.string());
            EXPECT_EQ(result.error().message(), expected) << c.name << (from_file ? " (file)" : "");
            // The file cases write a into dest_; removing it lets the next case and reader start
            // without a file that would be refused as an overwrite.
            fs::remove(dest_ / "a");
        }
    }
}

TEST_F(Unpack, NeverFollowsLinksInTheDestination) {
    // Four traps: a link to the outside folder, a link to keep.txt, a link to a missing file in
    // outside, and a link to outside nested in a real folder.
    fs::create_directory_symlink(outside_, dest_ / "folder-link");
    fs::create_symlink(outside_ / "keep.txt", dest_ / "file-link");
    fs::create_symlink(outside_ / "new.txt", dest_ / "dangling");
    fs::create_directories(dest_ / "real");
    fs::create_directory_symlink(outside_, dest_ / "real" / "inner");
    struct Case {
        std::string path;
        std::string at;
    };
    for (const Case& c : std::vector<Case>{{"folder-link/x.txt", "folder-link"},
                                           {"folder-link/keep.txt", "folder-link"},
                                           {"file-link", "file-link"},
                                           {"dangling", "dangling"},
                                           {"real/inner/x.txt", "real/inner"}}) {
        auto result = unpack_to_dir(raw_pack({{c.path, 1, 0}}, "x"), dest_);
        ASSERT_FALSE(result) << c.path;
        // Each refusal names the link, not the full entry path.
        EXPECT_EQ(result.error().message(), "symlink escape at " + at(c.at)) << c.path;
    }
    // symlink_status looks for new.txt without following anything, showing that the dangling link
    // was not written through.
    EXPECT_FALSE(fs::exists(fs::symlink_status(outside_ / "new.txt")));
}

TEST_F(Unpack, RefusesADestinationThatIsALink) {
    const fs::path linked = tmp_.path() / "linked-dest";
    fs::create_directory_symlink(outside_, linked);
    // Here the destination itself is the link, so no entry path is involved in the refusal.
    auto result = unpack_to_dir(raw_pack({{"x.txt", 1, 0}}, "x"), linked);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "symlink escape at " + linked.string());
}

TEST_F(Unpack, ReportsPackAndDestinationFailures) {
    // Two bytes cannot hold the header, and the destination must not be created, so the pack is
    // parsed before any folder is made.
    auto bad = unpack_to_dir(Bytes{'G', 'P'}, dest_ / "never");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "invalid pack: truncated header");
    EXPECT_FALSE(fs::exists(dest_ / "never"));

    std::ofstream(dest_ / "plain") << "file";
    // A regular file where the destination folder should be fails as an I/O error, not as a path
    // refusal.
    auto on_file = unpack_to_dir(raw_pack({{"x", 1, 0}}, "x"), dest_ / "plain");
    ASSERT_FALSE(on_file);
    EXPECT_EQ(on_file.error().kind(), CoreError::Kind::Io);
}

}  // namespace
}  // namespace glint::pack
