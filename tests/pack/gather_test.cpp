/*
 * Tests how files are gathered into packs. It covers junk names and the two kinds of exclusions
 * (saved names and shell patterns), walk_folder's skip list, pack_path and pack_selection,
 * EntryNames' renaming of duplicates and unsafe names, size limits in append_file and
 * check_gathered_size, and own_name. Small helpers turn manifests, skip lists and rename lists
 * into sorted or ordered strings so expectations can be written as vectors. The GatherTree fixture
 * builds a project folder holding junk entries and two symlinks that lead out of the folder. The
 * last file tests read unreadable, special and endless files, and checks that limits stop them.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "glint/pack/file_read.hpp"
#include "glint/pack/folder_walk.hpp"
#include "glint/pack/pack_path.hpp"
#include "glint/pack/pack_selection.hpp"
#include "support/print_error.hpp"
#include "support/temp_dir.hpp"

namespace glint::pack {

namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders first and overwrites an existing file.
void write_file(const fs::path& p, std::string_view content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Keeps manifest order, so the comparisons below also check how entries are sorted.
std::vector<std::string> entry_paths(const Manifest& m) {
    std::vector<std::string> out;
    out.reserve(m.entries.size());
    for (const PackEntry& e : m.entries) out.push_back(e.path);
    return out;
}

// Parses the whole pack again on each call and slices [offset, offset + size) from its payload. A
// parse failure returns a marker string, so it shows up as a failed comparison and no out-of-range
// read happens.
std::string payload_of(const BuiltPack& pack, const PackEntry& e) {
    auto read = read_pack(pack.bytes);
    if (!read) return "<unreadable>";
    return std::string(read->payload.begin() + static_cast<std::ptrdiff_t>(e.offset),
                       read->payload.begin() + static_cast<std::ptrdiff_t>(e.offset + e.size));
}

TEST(JunkAndExcludedNames, SavedNamesMatchWholeNamesOrStarredParts) {
    // Junk names match a whole name only, ignoring ASCII case. A longer name, a name with a
    // suffix, or a path with a slash is not junk.
    const std::vector<std::pair<std::string, bool>> junk = {
        {".git", true},     {".GIT", true},           {"thumbs.db", true},      {"Node_Modules", true},
        {".github", false}, {"Thumbs.db.bak", false}, {"node_modules2", false}, {"a/.git", false},
    };
    for (const auto& [name, expected] : junk) EXPECT_EQ(is_junk_name(name), expected) << name;

    // The window's stored names keep their meaning: the last part of the path
    // is compared, ignoring ASCII case.
    struct Case {
        std::vector<std::string> exclusions;
        std::string path;
        std::optional<std::size_t> expected;
    };
    // Saved names are trimmed and compared with the last path part, ignoring case. A star acts
    // only in the "*text*" form, which means "contains", and "**" matches anything. A lone "*" or
    // a leading "*." is compared literally. Blank names never match. The result is the index of
    // the matching name, as in "*MP*" at index 1 matching "temp".
    const std::vector<Case> cases = {
        {{"*cache*"}, "MyCache.tmp", 0},
        {{"*cache*"}, "cache", 0},
        {{"*cache*"}, "cach", std::nullopt},
        {{"build"}, "Build", 0},
        {{"build"}, "src/build", 0},
        {{"build"}, "build.gradle", std::nullopt},
        {{"  build  "}, "build", 0},
        {{"*.log"}, "a.log", std::nullopt},
        {{"*.log"}, "*.log", 0},
        {{"**"}, "anything", 0},
        {{"*"}, "*", 0},
        {{"*"}, "x", std::nullopt},
        {{"", "   "}, "", std::nullopt},
        {{"nope", "*MP*"}, "temp", 1},
        {{}, "x", std::nullopt},
    };
    for (const Case& c : cases) {
        // false: the path is matched as a file, not a folder.
        EXPECT_EQ(Exclusions::saved_names(c.exclusions).match(c.path, false), c.expected) << c.path;
    }
    // A list made only of blank names counts as having no exclusions.
    EXPECT_FALSE(Exclusions::saved_names({"", " "}).any());
}

TEST(JunkAndExcludedNames, ShellPatternsMatchAsTarAndRsyncDo) {
    struct Case {
        std::string pattern;
        std::string path;
        bool is_folder;
        bool expected;
    };
    // Shell patterns are case-sensitive globs with ?, [...] and *, and * does not cross "/". A
    // trailing "/" limits a pattern to folders, and a leading "/" anchors it at the top. A pattern
    // with a slash otherwise matches a tail that starts at a path-part boundary, so
    // "top/xsub/b.md" fails.
    const std::vector<Case> cases = {
        {"*.bin", "data.bin", false, true},
        {"*.bin", "deep/er/data.bin", false, true},
        {"*.bin", "data.BIN", false, false},  // case counts
        {"*.bin", "data.bin.txt", false, false},
        {"*part*", "my-part-2", false, true},
        {"data.?in", "data.bin", false, true},
        {"[ab]*.txt", "b1.txt", false, true},
        {"[ab]*.txt", "c1.txt", false, false},
        {"build", "src/build", true, true},
        {"build/", "src/build", true, true},  // folders only
        {"build/", "src/build", false, false},
        {"sub/*.md", "sub/b.md", false, true},
        {"sub/*.md", "top/sub/b.md", false, true},  // a tail that starts a part
        {"sub/*.md", "top/xsub/b.md", false, false},
        {"sub/*.md", "sub/deeper/b.md", false, false},  // * does not cross /
        {"/sub", "sub", true, true},  // anchored at the top
        {"/sub", "top/sub", true, false},
        {"", "anything", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Exclusions::shell_patterns({c.pattern}).match(c.path, c.is_folder).has_value(), c.expected)
            << c.pattern << " against " << c.path;
    }
    // The result is the index of the first pattern that matches: "a.bin" fails "*.txt" and matches
    // "*.bin" at index 1.
    EXPECT_EQ(Exclusions::shell_patterns({"*.txt", "*.bin"}).match("a.bin", false), 1u);
    // An empty pattern is dropped, but a single space is kept as a pattern, because shell patterns
    // are not trimmed the way saved names are.
    EXPECT_FALSE(Exclusions::shell_patterns({""}).any());
    EXPECT_TRUE(Exclusions::shell_patterns({" "}).any());
}

// A small tree with junk, a link and nested folders.
class GatherTree : public ::testing::Test {
protected:
    // Project holds three real files of 1, 2 and 3 bytes, plus .git, node_modules and THUMBS.DB as
    // junk. link.txt points at outside.txt, which sits beside Project rather than inside it. a/up
    // points back at the temp folder that contains Project.
    void SetUp() override {
        root_ = dir_.path() / "Project";
        write_file(root_ / "a.txt", "A");
        write_file(root_ / "B.txt", "BB");
        write_file(root_ / "a" / "c.txt", "CCC");
        write_file(root_ / ".git" / "HEAD", "ref");
        write_file(root_ / "node_modules" / "x.js", "x");
        write_file(root_ / "THUMBS.DB", "t");
        write_file(dir_.path() / "outside.txt", "secret");
        fs::create_symlink(dir_.path() / "outside.txt", root_ / "link.txt");
        fs::create_directory_symlink(dir_.path(), root_ / "a" / "up");
    }
    // Owns the temporary folder for the test's lifetime.
    TempDir dir_;
    fs::path root_;
};

// "found -> given (why)" for each name changed on its way into a pack.
std::vector<std::string> renamed_lines(const std::vector<RenamedEntry>& renamed) {
    std::vector<std::string> lines;
    for (const RenamedEntry& change : renamed) {
        std::vector<std::string> why;
        if (change.colon) why.emplace_back("colon");
        if (change.backslash) why.emplace_back("backslash");
        if (change.not_utf8) why.emplace_back("not_utf8");
        if (change.repeated) why.emplace_back("repeated");
        lines.push_back(fmt::format("{} -> {} ({})", change.found, change.given, fmt::join(why, ",")));
    }
    return lines;
}

std::vector<std::string> skipped_lines(const std::vector<SkippedEntry>& skipped) {
    std::vector<std::string> lines;
    for (const SkippedEntry& entry : skipped) {
        // Indexed by SkipReason's integer value, so this array must list the reasons in the enum's
        // order. Excluded entries also show the index of the pattern that matched.
        const char* reasons[] = {"junk", "excluded", "link", "unreadable", "special"};
        lines.push_back(fmt::format("{}{} {}{}", entry.path, entry.is_folder ? "/" : "",
                                    reasons[static_cast<int>(entry.reason)],
                                    entry.reason == SkipReason::Excluded ? fmt::format(" {}", entry.pattern) : ""));
    }
    // Sorted so that the order the walk visits entries does not matter.
    std::ranges::sort(lines);
    return lines;
}

// Sorting is by path part: "a" comes before "a.txt", so "a/c.txt" lands between "B.txt" and
// "a.txt", and uppercase B sorts before a. Offsets follow the sizes: B.txt takes bytes 0 to 1,
// a/c.txt starts at 2 and a.txt at 5.
TEST_F(GatherTree, WalkSkipsJunkAndLinksAndPackSortsByComponent) {
    auto walked = walk_folder(root_);
    ASSERT_TRUE(walked) << walked.error().message();
    EXPECT_EQ(walked->files.size(), 3u);
    EXPECT_EQ(skipped_lines(walked->skipped), (std::vector<std::string>{".git/ junk", "THUMBS.DB junk", "a/up link",
                                                                        "link.txt link", "node_modules/ junk"}));

    auto pack = pack_path(root_, PayloadKind::Tree);
    ASSERT_TRUE(pack) << pack.error().message();
    EXPECT_EQ(pack->manifest.kind, PayloadKind::Tree);
    EXPECT_EQ(pack->manifest.name, "Project");
    EXPECT_EQ(entry_paths(pack->manifest), (std::vector<std::string>{"B.txt", "a/c.txt", "a.txt"}));
    EXPECT_EQ(pack->manifest.entries[0].offset, 0u);
    EXPECT_EQ(pack->manifest.entries[1].offset, 2u);
    EXPECT_EQ(pack->manifest.entries[2].offset, 5u);
    EXPECT_EQ(payload_of(*pack, pack->manifest.entries[1]), "CCC");
}

TEST_F(GatherTree, ExclusionsAreListedWithTheirPattern) {
    // "*C.T*" matches "c.txt" ignoring case and nothing else. The blank " " is ignored. Two files
    // remain, and the skip list grows from 5 to 6.
    const Exclusions exclusions = Exclusions::saved_names({"*C.T*", " "});
    auto walked = walk_folder(root_, {.exclusions = exclusions});
    ASSERT_TRUE(walked) << walked.error().message();
    EXPECT_EQ(walked->files.size(), 2u);
    EXPECT_EQ(walked->skipped.size(), 6u);

    auto packed = pack_selection({.paths = {root_}, .folder_pick = true, .exclusions = exclusions});
    ASSERT_TRUE(packed) << packed.error().message();
    EXPECT_EQ(packed->title, "Project");
    EXPECT_EQ(packed->file_count, 2u);
    EXPECT_EQ(packed->skipped_count, 6u);
    EXPECT_EQ(entry_paths(packed->pack.manifest), (std::vector<std::string>{"B.txt", "a.txt"}));
    EXPECT_EQ(skipped_lines(packed->skipped),
              (std::vector<std::string>{".git/ junk", "THUMBS.DB junk", "a/c.txt excluded 0", "a/up link",
                                        "link.txt link", "node_modules/ junk"}));

    // A folder excluded by name is left out whole (its link with it) and listed once.
    packed = pack_selection({.paths = {root_}, .folder_pick = true, .exclusions = Exclusions::saved_names({"A"})});
    ASSERT_TRUE(packed) << packed.error().message();
    EXPECT_EQ(entry_paths(packed->pack.manifest), (std::vector<std::string>{"B.txt", "a.txt"}));
    EXPECT_EQ(packed->skipped_count, 5u);

    // Shell patterns: by name at any depth, or by path; the second pattern matches nothing.
    packed = pack_selection({.paths = {root_}, .exclusions = Exclusions::shell_patterns({"a/*.txt", "*.bin"})});
    ASSERT_TRUE(packed) << packed.error().message();
    EXPECT_EQ(entry_paths(packed->pack.manifest), (std::vector<std::string>{"B.txt", "a.txt"}));
    EXPECT_EQ(skipped_lines(packed->skipped),
              (std::vector<std::string>{".git/ junk", "THUMBS.DB junk", "a/c.txt excluded 0", "a/up link",
                                        "link.txt link", "node_modules/ junk"}));
}

TEST_F(GatherTree, SingleFolderPickedAsFileIsPackedAsFolder) {
    // A single folder in the selection becomes a Tree pack even without folder_pick, with the
    // fixture's 3 files and 5 skips.
    auto packed = pack_selection({.paths = {root_}});
    ASSERT_TRUE(packed) << packed.error().message();
    EXPECT_EQ(packed->title, "Project");
    EXPECT_EQ(packed->file_count, 3u);
    EXPECT_EQ(packed->skipped_count, 5u);
    EXPECT_EQ(packed->pack.manifest.kind, PayloadKind::Tree);
}

TEST_F(GatherTree, LinksAndKindsAreRefused) {
    struct Case {
        fs::path path;
        PayloadKind kind;
        std::string message;
    };
    // A symlink at the picked path is refused rather than followed, whether it points at a file or
    // a folder. Asking for the wrong kind fails before anything is read, and a missing path
    // reports the system error text.
    const std::vector<Case> cases = {
        {root_ / "link.txt", PayloadKind::File, "symlink escape at " + (root_ / "link.txt").string()},
        {root_ / "a" / "up", PayloadKind::Tree, "symlink escape at " + (root_ / "a" / "up").string()},
        {root_, PayloadKind::File, "kind mismatch for path"},
        {root_ / "a.txt", PayloadKind::Tree, "kind mismatch for path"},
        {root_ / "missing", PayloadKind::File, "io: No such file or directory"},
    };
    for (const Case& c : cases) {
        auto pack = pack_path(c.path, c.kind);
        ASSERT_FALSE(pack) << c.path;
        EXPECT_EQ(pack.error().message(), c.message);
    }
    // Picked links fail the same way, as one file or among several.
    auto one = pack_selection({.paths = {root_ / "link.txt"}});
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error().message(), "symlink escape at " + (root_ / "link.txt").string());
    auto several = pack_selection({.paths = {root_ / "a.txt", root_ / "link.txt"}});
    ASSERT_FALSE(several);
    EXPECT_EQ(several.error().message(), "symlink escape at " + (root_ / "link.txt").string());
    auto linked_folder = pack_selection(
        {.paths = {root_ / "a" / "up"}, .folder_pick = true, .exclusions = Exclusions::saved_names({"x"})});
    ASSERT_FALSE(linked_folder);
    EXPECT_EQ(linked_folder.error().message(), "symlink escape at " + (root_ / "a" / "up").string());
}

TEST(PackSelection, SingleAndSeveralFiles) {
    TempDir dir;
    write_file(dir.path() / "one" / "same.txt", "first");
    write_file(dir.path() / "two" / "same.txt", "second");
    write_file(dir.path() / "two" / "Thumbs.db", "junk");
    write_file(dir.path() / "two" / "skip.me", "excluded");

    auto single = pack_selection({.paths = {dir.path() / "one" / "same.txt"}});
    ASSERT_TRUE(single) << single.error().message();
    EXPECT_EQ(single->title, "same.txt");
    EXPECT_EQ(single->file_count, 1u);
    EXPECT_EQ(single->pack.manifest.kind, PayloadKind::File);
    EXPECT_EQ(single->pack.manifest.name, "same.txt");
    EXPECT_EQ(entry_paths(single->pack.manifest), std::vector<std::string>{"same.txt"});

    // Junk is skipped even when picked by name, and "SKIP.ME" excludes skip.me ignoring case.
    // Skips are listed by the file's own name, not its full path.
    auto several = pack_selection({.paths = {dir.path() / "two" / "same.txt", dir.path() / "two" / "Thumbs.db",
                                             dir.path() / "two" / "skip.me", dir.path() / "one" / "same.txt"},
                                   .exclusions = Exclusions::saved_names({"SKIP.ME"})});
    ASSERT_TRUE(several) << several.error().message();
    EXPECT_EQ(several->title, "2 files");
    EXPECT_EQ(several->file_count, 2u);
    EXPECT_EQ(skipped_lines(several->skipped), (std::vector<std::string>{"Thumbs.db junk", "skip.me excluded 0"}));
    EXPECT_EQ(several->skipped_count, 2u);
    EXPECT_EQ(several->pack.manifest.name, "files");
    // The second file of the same name gets a name of its own, so the receiver keeps both.
    EXPECT_EQ(entry_paths(several->pack.manifest), (std::vector<std::string>{"same.txt", "same (2).txt"}));
    EXPECT_EQ(renamed_lines(several->renamed), std::vector<std::string>{"same.txt -> same (2).txt (repeated)"});
    EXPECT_EQ(payload_of(several->pack, several->pack.manifest.entries[0]), "second");
    EXPECT_EQ(payload_of(several->pack, several->pack.manifest.entries[1]), "first");

    // An empty selection is refused with its own message rather than producing an empty pack.
    auto nothing = pack_selection({});
    ASSERT_FALSE(nothing);
    EXPECT_EQ(nothing.error().message(), "Nothing selected.");
    auto missing = pack_selection({.paths = {dir.path() / "gone"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "io: No such file or directory");
}

// ":" and "\\" become "_" (a "\\" would make a folder of the name on the
// other side), invalid UTF-8 becomes U+FFFD, and what then collides gets a
// number; each change is listed with its reason so that the sender can say so.
TEST(PackSelection, NamesAPackCannotHoldAreChangedAndListed) {
    TempDir dir;
    write_file(dir.path() / "Shots" / "12:30:05.png", "colon");
    write_file(dir.path() / "Shots" / "12_30_05.png", "underscore");
    write_file(dir.path() / "Shots" / "a:b" / "c.txt", "inside");
    write_file(dir.path() / "Shots" / "back\\slash.txt", "backslash");
    write_file(dir.path() / "Shots" / "caf\xE9.txt", "latin-1");
    fs::create_directories(dir.path() / "Shots" / "empty\\\xE9");
    write_file(dir.path() / "Shots" / "plain.txt", "plain");
    // "12_30_05.png" already exists on disk. The colon file sorts first (':' is below '_') and
    // takes that name, so the real underscore file becomes "12_30_05 (2).png". The empty folder's
    // name has both a backslash and invalid UTF-8, and both reasons are listed.
    const std::vector<std::string> expected_renames{
        "12:30:05.png -> 12_30_05.png (colon)",    "12_30_05.png -> 12_30_05 (2).png (repeated)",
        "a:b/c.txt -> a_b/c.txt (colon)",          "back\\slash.txt -> back_slash.txt (backslash)",
        "caf\xE9.txt -> caf\uFFFD.txt (not_utf8)", "empty\\\xE9 -> empty_\uFFFD (backslash,not_utf8)",
    };

    // Run with and without exclusions, so both walking paths must rename identically.
    for (const bool with_exclusions : {false, true}) {
        SCOPED_TRACE(with_exclusions);
        const Exclusions excludes = with_exclusions ? Exclusions::saved_names({"nothing-matches"}) : Exclusions{};
        auto folder = pack_selection({.paths = {dir.path() / "Shots"}, .folder_pick = true, .exclusions = excludes});
        ASSERT_TRUE(folder) << folder.error().message();
        // Sorted by the names on disk: "12:30:05.png" < "12_30_05.png" < "a:b/c.txt" < "plain.txt".
        EXPECT_EQ(entry_paths(folder->pack.manifest),
                  (std::vector<std::string>{"12_30_05.png", "12_30_05 (2).png", "a_b/c.txt", "back_slash.txt",
                                            "caf\uFFFD.txt", "plain.txt"}));
        EXPECT_EQ(payload_of(folder->pack, folder->pack.manifest.entries[1]), "underscore");
        // The empty folder is listed under its changed name.
        EXPECT_EQ(folder->pack.manifest.empty_folders, std::vector<std::string>{"empty_\uFFFD"});
        EXPECT_EQ(renamed_lines(folder->renamed), expected_renames);
    }

    // A single picked file is renamed the same way, and the pack's name follows the new name.
    auto single = pack_selection({.paths = {dir.path() / "Shots" / "12:30:05.png"}});
    ASSERT_TRUE(single) << single.error().message();
    EXPECT_EQ(single->pack.manifest.name, "12_30_05.png");
    EXPECT_EQ(entry_paths(single->pack.manifest), std::vector<std::string>{"12_30_05.png"});
    EXPECT_EQ(renamed_lines(single->renamed), std::vector<std::string>{"12:30:05.png -> 12_30_05.png (colon)"});
    auto several =
        pack_selection({.paths = {dir.path() / "Shots" / "back\\slash.txt", dir.path() / "Shots" / "caf\xE9.txt"}});
    ASSERT_TRUE(several) << several.error().message();
    EXPECT_EQ(renamed_lines(several->renamed),
              (std::vector<std::string>{"back\\slash.txt -> back_slash.txt (backslash)",
                                        "caf\xE9.txt -> caf\uFFFD.txt (not_utf8)"}));
}

TEST(EntryNames, NumbersGoBeforeTheLastExtension) {
    EntryNames names;
    // One EntryNames is shared across all claims, so names repeat and counters climb. A number
    // goes before the last extension only: ".bashrc" has no extension, "d.x/b" has a dot only in
    // its folder, and "b.tar.gz" splits at ".gz". "./a.txt" is normalised to "a.txt" and becomes
    // the fourth, "a (4).txt". Seven claims were changed: the five numbered ones, "C_x" and "a
    // (4).txt".
    const std::pair<std::string, std::string> cases[] = {
        {"a.txt", "a.txt"},           {"a.txt", "a (2).txt"}, {"a.txt", "a (3).txt"},     {"d.x/b", "d.x/b"},
        {"d.x/b", "d.x/b (2)"},       {".bashrc", ".bashrc"}, {".bashrc", ".bashrc (2)"}, {"b.tar.gz", "b.tar.gz"},
        {"b.tar.gz", "b.tar (2).gz"}, {"C:x", "C_x"},         {"./a.txt", "a (4).txt"},
    };
    for (const auto& [wanted, given] : cases) {
        auto got = names.claim(wanted);
        ASSERT_TRUE(got) << wanted;
        EXPECT_EQ(*got, given) << wanted;
    }
    EXPECT_EQ(names.renamed().size(), 7u);
    // A name that climbs out of the pack is refused rather than renamed.
    EXPECT_FALSE(names.claim("../up"));
}

TEST(PackSelection, EmptyFolderMakesAnEmptyTree) {
    TempDir dir;
    fs::create_directory(dir.path() / "Empty");
    // An empty folder is still a valid tree pack, with no entries and a zero-length payload.
    auto packed = pack_selection({.paths = {dir.path() / "Empty"}, .folder_pick = true});
    ASSERT_TRUE(packed) << packed.error().message();
    EXPECT_EQ(packed->pack.manifest.kind, PayloadKind::Tree);
    EXPECT_TRUE(packed->pack.manifest.entries.empty());
    EXPECT_EQ(packed->pack.manifest.uncompressed_len, 0u);
    EXPECT_EQ(packed->file_count, 0u);
}

// Named pipes and sockets are left out with their reason; folders holding
// nothing that is packed (junk or special files only, or nothing at all)
// are listed, sorted, and their parents are not.
TEST(WalkFolder, LeavesOutSpecialFilesAndListsEmptyFolders) {
    TempDir dir;
    const fs::path root = dir.path() / "Tree";
    write_file(root / "a.txt", "a");
    write_file(root / "holds" / "file.txt", "f");
    write_file(root / "only-junk" / ".git" / "HEAD", "ref");
    fs::create_directories(root / "deep" / "er");
    fs::create_directories(root / "empty");
    fs::create_directories(root / "fifo-only");
    ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((root / "fifo-only" / "pipe").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path plus its terminating NUL must fit in sun_path. address was zero-filled, so the copy
    // stays NUL-terminated.
    const std::string sock_path = (root / "sock").string();
    ASSERT_LT(sock_path.size(), sizeof(address.sun_path));
    std::ranges::copy(sock_path, address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(sock);

    auto walked = walk_folder(root);
    ASSERT_TRUE(walked) << walked.error().message();
    EXPECT_EQ(walked->files.size(), 2u);
    EXPECT_EQ(
        skipped_lines(walked->skipped),
        (std::vector<std::string>{"fifo-only/pipe special", "only-junk/.git/ junk", "pipe special", "sock special"}));

    // The window's folder pack and the command line's list them alike.
    auto by_path = pack_path(root, PayloadKind::Tree);
    ASSERT_TRUE(by_path) << by_path.error().message();
    auto by_selection = pack_selection({.paths = {root}, .folder_pick = true});
    ASSERT_TRUE(by_selection) << by_selection.error().message();
    for (const Manifest* m : {&by_path->manifest, &by_selection->pack.manifest}) {
        EXPECT_EQ(entry_paths(*m), (std::vector<std::string>{"a.txt", "holds/file.txt"}));
        // Only the deepest empty folder is listed ("deep/er", not "deep"). Folders whose contents
        // were all skipped count as empty.
        EXPECT_EQ(m->empty_folders, (std::vector<std::string>{"deep/er", "empty", "fifo-only", "only-junk"}));
    }
}

// The metadata a manifest carries: permission bits without the
// set-user-ID, set-group-ID and sticky bits, and the time in whole seconds,
// held at 1970 for a file older than that.
TEST(PackPath, EntriesCarryModeAndTime) {
    TempDir dir;
    const fs::path root = dir.path() / "T";
    struct Case {
        std::string name;
        mode_t mode;
        std::int64_t mtime;
        std::uint32_t packed_mode;
        std::uint64_t packed_mtime;
    };
    // Set-user-ID, set-group-ID and sticky bits are cleared: 04755 packs as 0755 and 01600 as
    // 0600. The 500 ns are dropped, and a time of -100 packs as 0.
    const std::vector<Case> cases = {
        {"plain.txt", 0644, 1'000'000'000, 0644, 1'000'000'000},
        {"run.sh", 0755, 1'700'000'000, 0755, 1'700'000'000},
        {"setuid", 04755, 5, 0755, 5},
        {"sticky-private", 01600, 0, 0600, 0},
        {"before-1970", 0640, -100, 0640, 0},
    };
    for (const Case& c : cases) {
        write_file(root / c.name, "x");
        ASSERT_EQ(::chmod((root / c.name).c_str(), c.mode), 0) << c.name;
        // The access time is set to now and only the modification time is controlled.
        const std::array<timespec, 2> times = {timespec{.tv_sec = 0, .tv_nsec = UTIME_NOW},
                                               timespec{.tv_sec = c.mtime, .tv_nsec = 500}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root / c.name).c_str(), times.data(), 0), 0) << c.name;
    }
    auto pack = pack_path(root, PayloadKind::Tree);
    ASSERT_TRUE(pack) << pack.error().message();
    for (const Case& c : cases) {
        // Looked up by path, because the manifest's sort order is not what is being tested here.
        const auto found = std::ranges::find(pack->manifest.entries, c.name, &PackEntry::path);
        ASSERT_NE(found, pack->manifest.entries.end()) << c.name;
        EXPECT_EQ(found->mode, c.packed_mode) << c.name;
        EXPECT_EQ(found->mtime, c.packed_mtime) << c.name;
    }
    // One file packed as itself carries them too.
    auto single = pack_path(root / "run.sh", PayloadKind::File);
    ASSERT_TRUE(single) << single.error().message();
    EXPECT_EQ(single->manifest.entries.front().mode, 0755u);
    EXPECT_EQ(single->manifest.entries.front().mtime, 1'700'000'000u);
}

TEST(PackPath, TextKindsNeedUtf8) {
    TempDir dir;
    write_file(dir.path() / "note.md", "# Heading\n");
    write_file(dir.path() / "bad.txt", "\xff\xfe");
    // A Markdown pack carries no name and names its single entry "message.md" whatever the file
    // was called.
    auto md = pack_path(dir.path() / "note.md", PayloadKind::Markdown);
    ASSERT_TRUE(md) << md.error().message();
    EXPECT_FALSE(md->manifest.name);
    EXPECT_EQ(entry_paths(md->manifest), std::vector<std::string>{"message.md"});
    auto bad = pack_path(dir.path() / "bad.txt", PayloadKind::Text);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message(), "text payload is not valid UTF-8");
}

TEST(WalkFolder, AFolderThatCannotBeListedFailsTheWalk) {
    // The walked path itself (here, a file) fails, whatever the options.
    TempDir dir;
    write_file(dir.path() / "plain", "x");
    // OnUnlistable makes no difference here, because the walked path itself is not a folder.
    for (const OnUnlistable on_unlistable : {OnUnlistable::Fail, OnUnlistable::PassOver}) {
        auto walked = walk_folder(dir.path() / "plain", {.on_unlistable = on_unlistable});
        ASSERT_FALSE(walked);
        EXPECT_EQ(walked.error().message(), "io: Not a directory");
    }
}

TEST(PackSelection, WhatCannotBeReadIsLeftOutAndListed) {
    // Root can read files with no permissions, so the setup would not make anything unreadable.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    write_file(dir.path() / "F" / "ok.txt", "ok");
    write_file(dir.path() / "F" / "locked" / "x.txt", "x");
    write_file(dir.path() / "F" / "secret.txt", "s");
    write_file(dir.path() / "loose.txt", "l");
    // perms::none on the folder makes it unlistable, and on the file makes it unreadable. Both are
    // skipped, and the pack still succeeds with ok.txt.
    fs::permissions(dir.path() / "F" / "locked", fs::perms::none);
    fs::permissions(dir.path() / "F" / "secret.txt", fs::perms::none);
    for (const bool with_exclusions : {false, true}) {
        const Exclusions exclusions = with_exclusions ? Exclusions::saved_names({"z"}) : Exclusions{};
        auto folder = pack_selection({.paths = {dir.path() / "F"}, .folder_pick = true, .exclusions = exclusions});
        ASSERT_TRUE(folder) << folder.error().message();
        EXPECT_EQ(entry_paths(folder->pack.manifest), std::vector<std::string>{"ok.txt"});
        EXPECT_EQ(skipped_lines(folder->skipped),
                  (std::vector<std::string>{"locked/ unreadable", "secret.txt unreadable"}));
    }
    // Among several files, as inside a folder.
    auto several = pack_selection({.paths = {dir.path() / "loose.txt", dir.path() / "F" / "secret.txt"}});
    ASSERT_TRUE(several) << several.error().message();
    EXPECT_EQ(entry_paths(several->pack.manifest), std::vector<std::string>{"loose.txt"});
    EXPECT_EQ(skipped_lines(several->skipped), std::vector<std::string>{"secret.txt unreadable"});
}

TEST(FileRead, SpecialFilesNeitherHangNorGrowWithoutBound) {
    TempDir dir;
    // A named pipe with no writer reads as empty instead of blocking.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    write_file(dir.path() / "Tree" / "a.txt", "a");
    ASSERT_EQ(::mkfifo((dir.path() / "Tree" / "pipe").c_str(), 0600), 0);
    Bytes payload;
    // 1000 is the limit on the payload's total size, not on the bytes read in this call.
    auto read = append_file(dir.path() / "pipe", payload, 1000);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, 0u);
    // Inside a folder it is left out, not packed as an empty file.
    auto tree = pack_path(dir.path() / "Tree", PayloadKind::Tree);
    ASSERT_TRUE(tree) << tree.error().message();
    EXPECT_EQ(entry_paths(tree->manifest), (std::vector<std::string>{"a.txt"}));

    // A device without end stops at the limit.
    auto endless = append_file("/dev/zero", payload, 100000);
    ASSERT_FALSE(endless);
    EXPECT_EQ(endless.error().kind(), CoreError::Kind::PayloadExceedsCap);
    EXPECT_TRUE(payload.empty());

    // A regular file beyond the limit is refused before reading.
    write_file(dir.path() / "big", std::string(5000, 'x'));
    // payload starts with 10 bytes. With 5000 more the total would be 5010, so a limit of 4000 is
    // refused and the 10 bytes are left as they were.
    payload.assign(10, 0);
    auto big = append_file(dir.path() / "big", payload, 4000);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), CoreError::payload_exceeds_cap(5010, 4000));
    EXPECT_EQ(payload.size(), 10u);
    // A total exactly equal to the limit is accepted.
    auto fits = append_file(dir.path() / "big", payload, 5010);
    ASSERT_TRUE(fits);
    EXPECT_EQ(payload.size(), 5010u);
}

TEST(FileRead, SelectionBeyondTheLimitIsRefusedBeforeReading) {
    TempDir dir;
    write_file(dir.path() / "a", std::string(600, 'a'));
    write_file(dir.path() / "b", std::string(600, 'b'));
    // Two 600-byte files total 1200, which is over 1000. The same files pass with a limit of
    // exactly 1200.
    auto refused = check_gathered_size({dir.path() / "a", dir.path() / "b"}, 1000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), CoreError::payload_exceeds_cap(1200, 1000));
    EXPECT_TRUE(check_gathered_size({dir.path() / "a", dir.path() / "b"}, 1200));
}

TEST(OwnName, LastComponentOrNone) {
    // Trailing "/" and "." are ignored. A root or ".." has no own name. An invalid byte comes back
    // as the UTF-8 encoding of U+FFFD.
    EXPECT_EQ(own_name("/a/b"), "b");
    EXPECT_EQ(own_name("/a/b/"), "b");
    EXPECT_EQ(own_name("/a/b/."), "b");
    EXPECT_EQ(own_name("/"), std::nullopt);
    EXPECT_EQ(own_name("/a/.."), std::nullopt);
    EXPECT_EQ(own_name("/a/\xff"), "\xef\xbf\xbd");
}

}  // namespace
}  // namespace glint::pack
