#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

std::string content_of(const fs::path& path) {
    auto bytes = read_file(path, 1 << 20);
    return bytes ? std::string(as_text(*bytes)) : std::string("<unreadable>");
}

std::size_t entries_in(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A pack of two files under a name.
Bytes files_pack(std::optional<std::string> name) {
    const std::string payload = "alphabeta";
    auto built = pack::build_pack(pack::PayloadKind::Tree, std::move(name),
                                  {{.path = "a.txt", .size = 5, .offset = 0}, {.path = "sub/b.txt", .size = 4, .offset = 5}},
                                  as_bytes(payload));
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
    Bytes bytes = bytes_of("GPSL");
    bytes.resize(100, 7);
    return bytes;
}

// Every case runs twice: from bytes in memory, and from a spool file as a
// Wi-Fi receive delivers.
class Deliver : public ::testing::TestWithParam<bool> {
protected:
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
    struct Case {
        const char* what;
        Bytes payload;
        bool as_is;
        std::optional<std::string> output;  // relative to the folder
        Delivery::Kind kind;
        std::string path;  // relative to the folder; empty: nothing written
    };
    const Case cases[] = {
        {"bytes as they are", files, true, "got.pack", Delivery::Kind::AsIs, "got.pack"},
        {"as they are without a name", sealed, true, std::nullopt, Delivery::Kind::AsIs, "received.bin"},
        {"protected, default name", sealed, false, std::nullopt, Delivery::Kind::Protected, "protected.gpsl"},
        {"protected, named", sealed, false, "mine.gpsl", Delivery::Kind::Protected, "mine.gpsl"},
        {"text", text, false, std::nullopt, Delivery::Kind::Text, ""},
        {"files, folder named after the item", files, false, std::nullopt, Delivery::Kind::Files, "Holiday"},
        {"files, named folder", files, false, "out/here", Delivery::Kind::Files, "out/here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::optional<fs::path> output;
        if (c.output) output = dir.path() / *c.output;
        const auto delivered = deliver_any(c.payload, {.output = output, .as_is = c.as_is, .here = dir.path()});
        ASSERT_TRUE(delivered) << delivered.error().error.message();
        EXPECT_EQ(delivered->kind, c.kind);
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
                EXPECT_EQ(entries_in(dir.path()), 0u);
                break;
            case Delivery::Kind::Files:
                EXPECT_EQ(delivered->path, dir.path() / c.path);
                EXPECT_EQ(delivered->title, "Holiday");
                EXPECT_EQ(delivered->file_count, 2u);
                EXPECT_EQ(content_of(delivered->path / "a.txt"), "alpha");
                EXPECT_EQ(content_of(delivered->path / "sub" / "b.txt"), "beta");
                break;
        }
    }
}

TEST_P(Deliver, DefaultNamesNeverReplaceAnything) {
    TempDir dir;
    const DeliverOptions options{.here = dir.path()};
    std::ofstream(dir.path() / "protected.gpsl") << "older";
    fs::create_directory(dir.path() / "Holiday");

    const auto sealed = deliver_any(protected_payload(), options);
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->path, dir.path() / "protected (2).gpsl");
    const auto files = deliver_any(files_pack("Holiday"), options);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->path, dir.path() / "Holiday (2)");
    // A pack without a name is named by its entries.
    const auto unnamed = deliver_any(files_pack(std::nullopt), options);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->path, dir.path() / "2 files");

    EXPECT_EQ(content_of(dir.path() / "protected.gpsl"), "older");
    EXPECT_EQ(entries_in(dir.path() / "Holiday"), 0u);
}

TEST_P(Deliver, ANamedOutputThatExistsIsRefusedAndKept) {
    struct Case {
        const char* what;
        Bytes payload;
        bool as_is;
        const char* existing;  // a file already at the output (inside it for a folder)
        DeliveryError::Step step;
    };
    const Case cases[] = {
        {"bytes as they are", files_pack("Holiday"), true, "out", DeliveryError::Step::Write},
        {"protected", protected_payload(), false, "out", DeliveryError::Step::Write},
        {"a file of the pack", files_pack("Holiday"), false, "out/a.txt", DeliveryError::Step::Unpack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path existing = dir.path() / c.existing;
        fs::create_directories(existing.parent_path());
        std::ofstream(existing) << "keep me";
        const auto delivered = deliver_any(c.payload, {.output = dir.path() / "out", .as_is = c.as_is, .here = dir.path()});
        ASSERT_FALSE(delivered);
        EXPECT_EQ(delivered.error().step, c.step);
        EXPECT_EQ(delivered.error().path, dir.path() / "out");
        EXPECT_EQ(content_of(existing), "keep me");
    }
}

TEST_P(Deliver, APayloadThatIsNoPackIsNotOpened) {
    TempDir dir;
    const auto delivered = deliver_any(bytes_of("GPPK but not really a pack"), {.here = dir.path()});
    ASSERT_FALSE(delivered);
    EXPECT_EQ(delivered.error().step, DeliveryError::Step::Open);
    EXPECT_EQ(entries_in(dir.path()), 0u);
}

// A disk that fills up while a pack is unpacked leaves nothing in the
// destination: the files wait in a hidden folder that goes with the failure.
TEST(DeliverFile, AFullDiskShowsNothingHalfWritten) {
    SmallTmpfs disk(2 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    Bytes payload(3 << 20, 'x');
    auto built = pack::build_pack(pack::PayloadKind::Tree, "Big",
                                  {{.path = "a.bin", .size = 1 << 20, .offset = 0},
                                   {.path = "b.bin", .size = 2 << 20, .offset = 1 << 20}},
                                  payload, {.compression = pack::CompressionMode::Never});
    ASSERT_TRUE(built);
    auto file = SpoolFile::create(default_spool_folder());
    ASSERT_TRUE(file && file->write_at(0, built->bytes));
    const auto delivered = deliver_file(*file, {.here = disk.path()});
    ASSERT_FALSE(delivered);
    EXPECT_EQ(delivered.error().step, DeliveryError::Step::Unpack);
    EXPECT_EQ(delivered.error().error.message(), "io: No space left on device");
    EXPECT_EQ(entries_in(disk.path()), 0u);
}

}  // namespace
}  // namespace glint::app
