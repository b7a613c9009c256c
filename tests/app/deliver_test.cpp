/*
 * Checks how a received payload is placed on disk. deliver (from memory) and deliver_file (from a
 * spool file) take a pack of files, a single file, text, a protected GPSL payload or raw bytes,
 * and put it under a given output or in the here folder. The tests cover default names and " (2)"
 * suffixes, and the renaming of received names that could disguise themselves. They also cover
 * outputs whose shape changes between settle_output and the end of delivery: settle_output runs
 * first and stores its result in DeliverOptions::settled, which check_output_folder_unchanged and
 * move_into_held_folder then rely on. Failures are checked for the step that failed and for where,
 * if anywhere, the payload was kept whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "glint/app/deliver.hpp"
#include "glint/base/posix_io.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/pack/pack.hpp"
#include "support/print_error.hpp"
#include "support/small_tmpfs.hpp"
#include "support/temp_dir.hpp"

namespace glint::app {
namespace {

namespace fs = std::filesystem;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Reads at most 1 MiB (1 << 20). A failed read gives "<unreadable>", so a comparison fails with a
// readable value instead of stopping the test.
std::string content_of(const fs::path& path) {
    auto bytes = read_file(path, 1 << 20);
    return bytes ? std::string(as_text(*bytes)) : std::string("<unreadable>");
}

// Counts only the direct entries of folder, not those inside its subfolders.
std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A pack of two files under a name.
Bytes files_pack(std::optional<std::string> name) {
    // One buffer split by offset and size: a.txt takes bytes 0 to 4, "alpha", and sub/b.txt takes
    // bytes 5 to 8, "beta". A name of nullopt gives an unnamed pack.
    const std::string payload = "alphabeta";
    auto built = pack::build_pack(
        pack::PayloadKind::Tree, std::move(name),
        {{.path = "a.txt", .size = 5, .offset = 0}, {.path = "sub/b.txt", .size = 4, .offset = 5}}, as_bytes(payload));
    EXPECT_TRUE(built) << built.error().message();
    // On a build failure the test is marked failed and empty bytes come back, so the caller still
    // runs.
    return built ? built->bytes : Bytes{};
}

Bytes single_file_pack(std::string_view name, std::string_view content) {
    // The same name serves as the pack's title and as the file's path inside it.
    auto built = pack::pack_single(pack::PayloadKind::File, std::string(name), name, as_bytes(content));
    EXPECT_TRUE(built) << built.error().message();
    return built ? built->bytes : Bytes{};
}

Bytes text_pack(std::string_view text) {
    auto built = pack::pack_text(pack::PayloadKind::Text, as_bytes(text));
    EXPECT_TRUE(built) << built.error().message();
    return built ? built->bytes : Bytes{};
}

// What deliver checks of a protected payload is its magic and length; the
// sealed bytes themselves are never opened here.
Bytes protected_payload() {
    // The GPSL magic padded with 7s to 100 bytes, so byte_count must then be 100.
    Bytes bytes = bytes_of("GPSL");
    bytes.resize(100, 7);
    return bytes;
}

// Every case runs twice: from bytes in memory, and from a spool file as a
// Wi-Fi receive delivers.
class Deliver : public ::testing::TestWithParam<bool> {
protected:
    // false delivers the bytes from memory. true writes them at offset 0 of a new spool file in
    // the default spool folder and delivers that file.
    static DeliveryResult deliver_any(ByteView payload, const DeliverOptions& options) {
        if (!GetParam()) return deliver(payload, options);
        auto file = SpoolFile::create(default_spool_folder());
        EXPECT_TRUE(file && file->write_at(0, payload));
        return deliver_file(*file, options);
    }
};

INSTANTIATE_TEST_SUITE_P(FromMemoryAndFile, Deliver, ::testing::Bool());

TEST_P(Deliver, EachKindOfPayload) {
    const Bytes files = files_pack("Holiday");
    const Bytes text = text_pack("a note\nsecond line\n");
    const Bytes sealed = protected_payload();
    const Bytes single = single_file_pack("data.bin", "one file");
    struct Case {
        const char* what;
        Bytes payload;
        bool as_is;
        std::optional<std::string> output;  // relative to the folder
        Delivery::Kind kind;
        std::string path;  // relative to the folder; empty: nothing written
        const char* existing_folder = nullptr;  // made before, relative to the folder
    };
    // An empty path means text with no output, which is only returned, not written. An output that
    // is an existing folder takes the item inside it under its default name, e.g. into/Holiday. A
    // name that does not exist yet, such as out/here or mine.dat, becomes the item itself.
    const Case cases[] = {
        {"bytes as they are", files, true, "got.pack", Delivery::Kind::AsIs, "got.pack"},
        {"as they are without a name", sealed, true, std::nullopt, Delivery::Kind::AsIs, "received.bin"},
        {"protected, default name", sealed, false, std::nullopt, Delivery::Kind::Protected, "protected.gpsl"},
        {"protected, named", sealed, false, "mine.gpsl", Delivery::Kind::Protected, "mine.gpsl"},
        {"text", text, false, std::nullopt, Delivery::Kind::Text, ""},
        {"files, folder named after the item", files, false, std::nullopt, Delivery::Kind::Files, "Holiday"},
        {"files, named folder", files, false, "out/here", Delivery::Kind::Files, "out/here"},
        {"files into an existing folder", files, false, "into", Delivery::Kind::Files, "into/Holiday", "into"},
        {"one file, here", single, false, std::nullopt, Delivery::Kind::File, "data.bin"},
        {"one file, named", single, false, "mine.dat", Delivery::Kind::File, "mine.dat"},
        {"one file, into an existing folder", single, false, "into", Delivery::Kind::File, "into/data.bin", "into"},
        {"text, named", text, false, "note.txt", Delivery::Kind::Text, "note.txt"},
        {"text, into an existing folder", text, false, "into", Delivery::Kind::Text, "into/message.txt", "into"},
        {"bytes into an existing folder", sealed, true, "into", Delivery::Kind::AsIs, "into/received.bin", "into"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Made before deliver runs, so the output is an existing folder rather than a new name.
        if (c.existing_folder) fs::create_directory(dir.path() / c.existing_folder);
        std::optional<fs::path> output;
        if (c.output) output = dir.path() / *c.output;
        // here is the folder used when no output is given.
        const auto delivered = deliver_any(c.payload, {.output = output, .as_is = c.as_is, .here = dir.path()});
        ASSERT_TRUE(delivered) << delivered.error().error.message();
        EXPECT_EQ(delivered->kind, c.kind);
        // For every kind, byte_count is the size of the whole payload received.
        EXPECT_EQ(delivered->byte_count, c.payload.size());
        switch (c.kind) {
            case Delivery::Kind::AsIs:
            case Delivery::Kind::Protected:
                EXPECT_EQ(delivered->path, dir.path() / c.path);
                EXPECT_EQ(content_of(delivered->path), as_text(c.payload));
                break;
            case Delivery::Kind::Text:
                EXPECT_EQ(as_text(delivered->text), "a note\nsecond line\n");
                EXPECT_EQ(delivered->title, "Text");
                if (c.path.empty()) {
                    EXPECT_EQ(entries_in(dir.path()), 0u);
                } else {
                    EXPECT_EQ(delivered->path, dir.path() / c.path);
                    EXPECT_EQ(content_of(delivered->path), "a note\nsecond line\n");
                }
                break;
            case Delivery::Kind::File:
                EXPECT_EQ(delivered->path, dir.path() / c.path);
                EXPECT_TRUE(fs::is_regular_file(delivered->path));
                EXPECT_EQ(delivered->title, "data.bin");
                EXPECT_EQ(delivered->file_count, 1u);
                EXPECT_EQ(content_of(delivered->path), "one file");
                break;
            case Delivery::Kind::Files:
                EXPECT_EQ(delivered->path, dir.path() / c.path);
                EXPECT_EQ(delivered->title, "Holiday");
                EXPECT_EQ(delivered->file_count, 2u);
                EXPECT_EQ(content_of(delivered->path / "a.txt"), "alpha");
                EXPECT_EQ(content_of(delivered->path / "sub" / "b.txt"), "beta");
                break;
        }
        // No output existed beforehand, so none is reported as taken.
        EXPECT_FALSE(delivered->output_taken);
        // Nothing is left under a hidden name.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
    }
}

// Received names are saved so that they show as what they are: characters
// that drive a terminal or reorder text become "_", and the item itself is
// never hidden. The pack's own names are left as sent.
TEST_P(Deliver, NamesThatCouldDisguiseThemselvesAreSavedPlainly) {
    struct Case {
        const char* what;
        Bytes pack;
        std::string saved_as;  // the file or folder's name
        std::vector<std::string> inside;  // a folder's files
        bool renamed;
    };
    // Builds a tree pack in which each path is one byte, the i-th 'x' at offset i, so every file
    // reads "x".
    const auto tree = [](std::optional<std::string> name, std::vector<std::string> paths) {
        std::vector<pack::PackEntry> entries;
        entries.reserve(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) entries.push_back({.path = paths[i], .size = 1, .offset = i});
        auto built = pack::build_pack(pack::PayloadKind::Tree, std::move(name), std::move(entries),
                                      as_bytes(std::string(paths.size(), 'x')));
        EXPECT_TRUE(built) << built.error().message();
        return built ? built->bytes : Bytes{};
    };
    const std::vector<Case> cases = {
        {"a right-to-left override", single_file_pack("invoice\u202Efdp.exe", "x"), "invoice_fdp.exe", {}, true},
        {"an escape", single_file_pack("\x1b[31mred.txt", "x"), "_[31mred.txt", {}, true},
        {"a C1 control and an isolate", single_file_pack("a\xc2\x9b\u2066b", "x"), "a__b", {}, true},
        {"a hidden single file", single_file_pack(".bashrc", "x"), "_.bashrc", {}, true},
        {"a plain name", single_file_pack("plain é.txt", "x"), "plain é.txt", {}, false},
        {"entries and a title",
         tree("\u202Dold", {"a/\u202Eb.txt", "c\x07.txt", "d/.hidden"}),
         "_old",
         {"_old/a/_b.txt", "_old/c_.txt", "_old/d/.hidden"},
         true},
        {"a hidden title", tree(".config", {"a.txt", "b.txt"}), "_.config", {"_.config/a.txt", "_.config/b.txt"}, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto delivered = deliver_any(c.pack, {.here = dir.path()});
        ASSERT_TRUE(delivered) << c.what << ": " << delivered.error().error.message();
        EXPECT_EQ(delivered->path.filename().string(), c.saved_as) << c.what;
        EXPECT_EQ(delivered->renamed, c.renamed) << c.what;
        // The item must be the folder's only entry, with no staging or partial copy left beside
        // it.
        EXPECT_EQ(entries_in(dir.path()), 1u) << c.what;
        for (const std::string& inside : c.inside)
            EXPECT_EQ(content_of(dir.path() / inside), "x") << c.what << ": " << inside;
    }
}

TEST_P(Deliver, DefaultNamesNeverReplaceAnything) {
    TempDir dir;
    const DeliverOptions options{.here = dir.path()};
    // A file and a folder occupy the default names of the protected payload and of the Holiday
    // pack.
    std::ofstream(dir.path() / "protected.gpsl") << "older";
    fs::create_directory(dir.path() / "Holiday");

    const auto sealed = deliver_any(protected_payload(), options);
    ASSERT_TRUE(sealed);
    // The suffix goes before the extension: protected.gpsl gives protected (2).gpsl.
    EXPECT_EQ(sealed->path, dir.path() / "protected (2).gpsl");
    const auto files = deliver_any(files_pack("Holiday"), options);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->path, dir.path() / "Holiday (2)");
    // A pack without a name is named by its entries.
    const auto unnamed = deliver_any(files_pack(std::nullopt), options);
    ASSERT_TRUE(unnamed);
    // With no title, the folder is named from the count of entries, two here.
    EXPECT_EQ(unnamed->path, dir.path() / "2 files");
    // A second file of the same name is a file beside the first.
    for (const char* expected : {"data.bin", "data (2).bin"}) {
        const auto single = deliver_any(single_file_pack("data.bin", "same"), options);
        ASSERT_TRUE(single);
        EXPECT_EQ(single->path, dir.path() / expected);
        EXPECT_TRUE(fs::is_regular_file(single->path));
    }

    // Neither the older file nor the existing Holiday folder was written to.
    EXPECT_EQ(content_of(dir.path() / "protected.gpsl"), "older");
    EXPECT_EQ(entries_in(dir.path() / "Holiday"), 0u);
}

// The hidden name a file is written under stays legal for the longest names.
TEST_P(Deliver, AFileOfTheLongestNameArrives) {
    TempDir dir;
    // A 254-byte name, one short of the common 255-byte limit for one path component; the file
    // must still arrive under exactly this name.
    const std::string name = std::string(250, 'n') + ".bin";
    const auto delivered = deliver_any(single_file_pack(name, "long"), {.here = dir.path()});
    ASSERT_TRUE(delivered) << delivered.error().error.message();
    EXPECT_EQ(delivered->path, dir.path() / name);
    EXPECT_EQ(content_of(delivered->path), "long");
}

// An output that appears while the payload is on its way (it was checked
// free before) is kept, and the payload goes to the first free name.
TEST_P(Deliver, ANamedOutputTakenMeanwhileGivesWayToAFreeName) {
    struct Case {
        const char* what;
        Bytes payload;
        bool as_is;
        Delivery::Kind kind;
    };
    const Case cases[] = {
        {"bytes as they are", files_pack("Holiday"), true, Delivery::Kind::AsIs},
        {"protected", protected_payload(), false, Delivery::Kind::Protected},
        {"files", files_pack("Holiday"), false, Delivery::Kind::Files},
        {"one file", single_file_pack("data.bin", "x"), false, Delivery::Kind::File},
        {"text", text_pack("words"), false, Delivery::Kind::Text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // No check_output runs in this test, so the presence of out.dat is found only while the
        // payload is being delivered.
        std::ofstream(dir.path() / "out.dat") << "keep me";
        const auto delivered =
            deliver_any(c.payload, {.output = dir.path() / "out.dat", .as_is = c.as_is, .here = dir.path()});
        ASSERT_TRUE(delivered) << delivered.error().error.message();
        EXPECT_EQ(delivered->kind, c.kind);
        // The free name keeps the extension after the suffix, and for every kind, text included,
        // the payload is written there.
        EXPECT_EQ(delivered->path, dir.path() / "out (2).dat");
        EXPECT_TRUE(delivered->output_taken);
        EXPECT_EQ(content_of(dir.path() / "out.dat"), "keep me");
    }
}

// The output's shape is settled at its first check: a new name that turns
// into a folder or a link while the payload is on its way is taken (the item
// goes to a free name beside it, never inside it), and a folder replaced by
// a link meanwhile is refused rather than followed.
TEST_P(Deliver, AnOutputThatChangesMeanwhileNeverRedirectsTheItem) {
    struct Case {
        const char* what;
        bool folder_at_first;
        std::function<void(const fs::path& output, const fs::path& elsewhere)> change;
    };
    // The first two cases start from a free name that becomes a folder or a link to elsewhere. The
    // third starts from a folder that is swapped for a link to elsewhere.
    const Case cases[] = {
        {"a new name made a folder", false,
         [](const fs::path& output, const fs::path&) { fs::create_directory(output); }},
        {"a new name made a link", false,
         [](const fs::path& output, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, output); }},
        {"a folder replaced by a link", true,
         [](const fs::path& output, const fs::path& elsewhere) {
             fs::remove(output);
             fs::create_directory_symlink(elsewhere, output);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path output = dir.path() / "out.bin";
        const fs::path elsewhere = dir.path() / "elsewhere";
        fs::create_directory(elsewhere);
        if (c.folder_at_first) fs::create_directory(output);
        DeliverOptions options{.output = output, .here = dir.path()};
        // settle_output records the output's shape in options before the change. Delivering later
        // with the same options is what lets the change be seen.
        ASSERT_TRUE(settle_output(options));
        c.change(output, elsewhere);
        const auto delivered = deliver_any(single_file_pack("data.bin", "payload"), options);
        // In every case nothing may reach the link's target.
        EXPECT_TRUE(fs::is_empty(elsewhere));
        if (c.folder_at_first) {
            ASSERT_FALSE(delivered);
            EXPECT_EQ(delivered.error().error.message(),
                      "io: the folder " + output.string() + " was replaced while the payload was on its way");
            // Kept whole where the receive started instead, so nothing received is lost.
            ASSERT_TRUE(delivered.error().kept);
            // The pack is kept under its name plus .gppk in dir, the folder holding the output.
            EXPECT_EQ(*delivered.error().kept, dir.path() / "data.bin.gppk");
            continue;
        }
        ASSERT_TRUE(delivered) << delivered.error().error.message();
        // The item goes to a free name beside the output, with the suffix before .bin.
        EXPECT_EQ(delivered->path, dir.path() / "out (2).bin");
        EXPECT_TRUE(delivered->output_taken);
        EXPECT_EQ(content_of(delivered->path), "payload");
        // Nothing was written inside the new folder or through the link.
        EXPECT_FALSE(fs::exists(output / "data.bin"));
    }
}

// The last step, the move of the finished item into a held output folder,
// goes by the folder's descriptor: a path swapped after the last check (for
// a link, or for another folder, each holding an entry under the staging
// name) cannot send the item anywhere but the folder first checked.
TEST(MoveIntoHeldFolder, APathSwappedAfterTheLastCheckCannotRedirectTheItem) {
    struct Paths {
        fs::path output, moved, elsewhere;
        fs::path staged_name;
    };
    struct Case {
        const char* what;
        std::function<void(const Paths&)> change;
        bool output_moved;  // the held folder is now at `moved`
    };
    // Writes "planted" at path, a decoy that must never become the moved content.
    const auto plant = [](const fs::path& path) { std::ofstream(path) << "planted"; };
    const Case cases[] = {
        {"unchanged", [](const Paths&) {}, false},
        {"replaced by a link",
         [&](const Paths& p) {
             fs::rename(p.output, p.moved);
             plant(p.elsewhere / p.staged_name);
             fs::create_directory_symlink(p.elsewhere, p.output);
         },
         true},
        {"replaced by another folder",
         [&](const Paths& p) {
             fs::rename(p.output, p.moved);
             fs::create_directory(p.output);
             plant(p.output / p.staged_name);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path output = dir.path() / "out";
        fs::create_directory(output);
        DeliverOptions options{.output = output, .here = dir.path()};
        ASSERT_TRUE(settle_output(options));
        // The staged file is written inside output before the last check, so a rename of the
        // folder carries it along to out.old.
        const fs::path staged = staging_path_for(output / "data.bin");
        std::ofstream(staged) << "payload";
        // This check passes with the folder unchanged; every swap below happens after it.
        ASSERT_TRUE(check_output_folder_unchanged(options));

        const Paths paths{output, dir.path() / "out.old", dir.path() / "elsewhere", staged.filename()};
        fs::create_directory(paths.elsewhere);
        c.change(paths);
        // options.settled->folder is the folder held since settle_output, so the move follows that
        // folder wherever its path now leads.
        const auto placed = move_into_held_folder(options.settled->folder, staged, output / "data.bin");
        ASSERT_TRUE(placed) << placed.error().message();
        // The content must be the payload, never the decoy; after a swap, the item sits in
        // out.old.
        EXPECT_EQ(content_of((c.output_moved ? paths.moved : output) / "data.bin"), "payload");
        EXPECT_FALSE(fs::exists(paths.elsewhere / "data.bin"));
        if (c.output_moved) {
            EXPECT_FALSE(fs::exists(output / "data.bin"));
        }
    }
}

// Staging entries that a killed receive left behind are swept by the next
// receive into the same folder; those of a live process, other hidden names
// and what a link points to stay.
TEST_P(Deliver, StagingLeftByAKilledReceiveIsSweptByTheNext) {
    TempDir dir;
    // The child exits at once and is reaped, so its pid names a process that no longer runs.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string gone = std::to_string(child);
    const fs::path target = dir.path() / "target";
    fs::create_directories(target / "inner");
    std::ofstream(target / "inner/keep.txt") << "keep";
    // Staging names here follow .<name>.<pid>-<n>.partial. A folder tree, a file and a link, each
    // carrying the dead pid, must all go.
    fs::create_directories(dir.path() / (".photos." + gone + "-3.partial/sub"));
    std::ofstream(dir.path() / (".photos." + gone + "-3.partial/sub/a.jpg")) << "half";
    std::ofstream(dir.path() / (".x.bin." + gone + "-0.partial")) << "half";
    // Removing this link must remove only the link; target/inner/keep.txt is checked afterwards.
    fs::create_directory_symlink(target, dir.path() / (".link." + gone + "-1.partial"));
    // These stay: pid 1 is a live process, .notes.partial has no pid, in .a.b-c.partial the parts
    // b and c are not numbers, and target is an ordinary folder.
    const std::vector<std::string> kept = {".live.1-2.partial", ".notes.partial", ".a.b-c.partial", "target"};
    for (const auto& name : kept) fs::create_directories(dir.path() / name);

    const auto delivered = deliver_any(single_file_pack("new.txt", "new"), {.here = dir.path()});
    ASSERT_TRUE(delivered) << delivered.error().error.message();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    expected.push_back("new.txt");
    std::sort(expected.begin(), expected.end());
    // The folder must hold exactly the kept entries and the delivered file.
    EXPECT_EQ(left, expected);
    EXPECT_EQ(content_of(target / "inner/keep.txt"), "keep");
}

TEST_P(Deliver, APayloadThatIsNoPackIsKeptUnopened) {
    TempDir dir;
    // The GPPK magic followed by bytes that are no pack, so delivery fails at the Open step.
    const auto delivered = deliver_any(bytes_of("GPPK but not really a pack"), {.here = dir.path()});
    ASSERT_FALSE(delivered);
    EXPECT_EQ(delivered.error().step, DeliveryError::Step::Open);
    ASSERT_TRUE(delivered.error().kept);
    // The bytes are kept, unchanged, as received.bin, and nothing else is written.
    EXPECT_EQ(*delivered.error().kept, dir.path() / "received.bin");
    EXPECT_EQ(content_of(dir.path() / "received.bin"), "GPPK but not really a pack");
    EXPECT_EQ(entries_in(dir.path()), 1u);
}

// Checked before anything is received: only outputs that could take any
// payload pass.
TEST(CheckOutput, RefusesWhatCouldNotTakeThePayload) {
    TempDir dir;
    std::ofstream(dir.path() / "file.txt") << "x";
    fs::create_directory(dir.path() / "folder");
    fs::create_symlink(dir.path() / "folder", dir.path() / "to-folder");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    using Reason = OutputRefusal::Reason;
    struct Case {
        const char* what;
        std::optional<std::string> output;  // relative to the folder
        std::optional<Reason> refused;
        std::string path;  // the path the refusal names
    };
    // A name under new folders passes, as do an existing folder and a link to one. An existing
    // file is refused with Exists, and so is a dangling link, as if it existed. A path below a
    // file is refused with NotAFolder, naming that file.
    const Case cases[] = {
        {"no output: here", std::nullopt, std::nullopt, ""},
        {"a new name", "new.bin", std::nullopt, ""},
        {"a new name in new folders", "a/b/c", std::nullopt, ""},
        {"an existing folder", "folder", std::nullopt, ""},
        {"a link to a folder", "to-folder", std::nullopt, ""},
        {"an existing file", "file.txt", Reason::Exists, "file.txt"},
        {"a dangling link", "dangling", Reason::Exists, "dangling"},
        {"under a file", "file.txt/inside", Reason::NotAFolder, "file.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<fs::path> output;
        if (c.output) output = dir.path() / *c.output;
        const auto checked = check_output({.output = output, .as_is = false, .here = dir.path()});
        if (!c.refused) {
            EXPECT_TRUE(checked);
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().reason, *c.refused);
        EXPECT_EQ(checked.error().path, dir.path() / c.path);
    }
    // When an output is given, receiving_folder ignores here. For a/b, where neither exists, it
    // gives the test folder; for an existing folder it gives that folder.
    EXPECT_EQ(receiving_folder({.output = dir.path() / "a" / "b", .here = "/"}), dir.path());
    EXPECT_EQ(receiving_folder({.output = dir.path() / "folder", .here = "/"}), dir.path() / "folder");
    // The root user passes permission checks, so the read-only case runs only for another user.
    if (::geteuid() != 0) {
        // Read and execute only, so here cannot be written to.
        fs::permissions(dir.path() / "folder", fs::perms::owner_read | fs::perms::owner_exec);
        const auto locked = check_output({.output = std::nullopt, .here = dir.path() / "folder"});
        ASSERT_FALSE(locked);
        EXPECT_EQ(locked.error().reason, Reason::CannotWrite);
        // Restored so the temporary folder can be removed.
        fs::permissions(dir.path() / "folder", fs::perms::owner_all);
    }
}

// A disk that fills up while a pack is unpacked leaves nothing in the
// destination: the files wait in a hidden folder that goes with the failure.
TEST(DeliverFile, AFullDiskShowsNothingHalfWritten) {
    // A 2 MiB tmpfs against a 3 MiB payload packed without compression, so unpacking runs out of
    // space part way through.
    SmallTmpfs disk(2 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    Bytes payload(3 << 20, 'x');
    auto built = pack::build_pack(
        pack::PayloadKind::Tree, "Big",
        {{.path = "a.bin", .size = 1 << 20, .offset = 0}, {.path = "b.bin", .size = 2 << 20, .offset = 1 << 20}},
        payload, {.compression = pack::CompressionMode::Never});
    ASSERT_TRUE(built);
    auto file = SpoolFile::create(default_spool_folder());
    ASSERT_TRUE(file && file->write_at(0, built->bytes));
    const auto delivered = deliver_file(*file, {.here = disk.path()});
    ASSERT_FALSE(delivered);
    EXPECT_EQ(delivered.error().step, DeliveryError::Step::Unpack);
    // The message carries the system's text for a full device.
    EXPECT_EQ(delivered.error().error.message(), "io: No space left on device");
    // No room to keep the pack either: nothing is shown at all.
    EXPECT_FALSE(delivered.error().kept);
    // Even the hidden folder the files waited in is gone.
    EXPECT_EQ(entries_in(disk.path()), 0u);
}

// A pack whose files do not fit is kept whole, small as it is compressed,
// to be unpacked elsewhere.
TEST(DeliverFile, APackThatCannotBeUnpackedIsKeptWhole) {
    SmallTmpfs disk(1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    // 4 MiB of zeros, always compressed, so the pack fits the 1 MiB tmpfs even though its files do
    // not.
    const Bytes zeros(4 << 20, 0);
    auto built = pack::build_pack(
        pack::PayloadKind::Tree, "Zeros",
        {{.path = "a.bin", .size = 2 << 20, .offset = 0}, {.path = "b.bin", .size = 2 << 20, .offset = 2 << 20}}, zeros,
        {.compression = pack::CompressionMode::Always});
    ASSERT_TRUE(built);
    auto file = SpoolFile::create(default_spool_folder());
    ASSERT_TRUE(file && file->write_at(0, built->bytes));
    const auto delivered = deliver_file(*file, {.here = disk.path()});
    ASSERT_FALSE(delivered);
    EXPECT_EQ(delivered.error().step, DeliveryError::Step::Unpack);
    ASSERT_TRUE(delivered.error().kept);
    // Kept under the title plus .gppk, at exactly the pack's size.
    EXPECT_EQ(*delivered.error().kept, disk.path() / "Zeros.gppk");
    EXPECT_EQ(fs::file_size(disk.path() / "Zeros.gppk"), built->bytes.size());
    EXPECT_EQ(entries_in(disk.path()), 1u);
}

}  // namespace
}  // namespace glint::app
