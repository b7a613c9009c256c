#include "glint/pack/pack_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "glint/base/hash.hpp"
#include "glint/base/posix_io.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/pack/pack_file_writer.hpp"
#include "glint/pack/pack_selection.hpp"
#include "glint/pack/unpack.hpp"
#include "support/random_bytes.hpp"
#include "support/small_tmpfs.hpp"
#include "support/temp_dir.hpp"

namespace glint::pack {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, ByteView bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes text_bytes(std::size_t size) {
    Bytes out;
    while (out.size() < size) {
        const std::string line = "line " + std::to_string(out.size() % 977) + " of a long and repetitive text\n";
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(size);
    return out;
}

Bytes all_of(const SpoolFile& file) {
    auto bytes = file.read_all(std::numeric_limits<std::uint64_t>::max());
    return bytes ? std::move(*bytes) : Bytes{};
}

// A pack streamed into a file holds what the pack made in memory holds: the
// same manifest but for a zstd frame's length, the same payload, and for a
// payload stored as it is, the same bytes.
TEST(PackIntoFile, MatchesThePackMadeInMemory) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Bytes>> files;
        Codec codec;
    };
    const std::vector<Case> cases = {
        {"small, strong setting", {{"a.txt", text_bytes(5000)}, {"sub/b.txt", text_bytes(70'000)}}, Codec::Zstd},
        {"large, compressible", {{"a.txt", text_bytes(6 << 20)}, {"b/c.log", text_bytes(5 << 20)}}, Codec::Zstd},
        {"large, random", {{"x.bin", random_bytes(9 << 20, 4)}, {"y.bin", random_bytes(100, 5)}}, Codec::None},
        {"large, compressed formats", {{"a.mp4", text_bytes(9 << 20)}}, Codec::None},
        {"empty folder", {}, Codec::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path folder = dir.path() / "Folder";
        fs::create_directories(folder);
        for (const auto& [name, bytes] : c.files) write_file(folder / name, bytes);
        // Metadata takes the same way through both writers.
        fs::create_directories(folder / "hollow" / "inner");
        if (!c.files.empty())
            fs::permissions(folder / c.files.front().first, fs::perms::owner_exec, fs::perm_options::add);

        auto in_memory = pack_selection({.paths = {folder}});
        ASSERT_TRUE(in_memory) << in_memory.error().message();
        auto out = SpoolFile::create(dir.path());
        ASSERT_TRUE(out);
        auto streamed = pack_selection({.paths = {folder}}, pack_into_file(out->fd(), dir.path()));
        ASSERT_TRUE(streamed) << streamed.error().message();
        EXPECT_EQ(streamed->title, in_memory->title);
        EXPECT_EQ(streamed->file_count, in_memory->file_count);

        const Bytes bytes = all_of(*out);
        auto read = read_pack(bytes);
        ASSERT_TRUE(read) << read.error().message();
        auto expected = read_pack(in_memory->pack.bytes);
        ASSERT_TRUE(expected);
        EXPECT_EQ(read->payload, expected->payload);
        EXPECT_EQ(read->manifest.codec, c.codec);
        EXPECT_EQ(read->manifest, streamed->pack.manifest);
        Manifest same_length = read->manifest;
        same_length.payload_len = expected->manifest.payload_len;
        EXPECT_EQ(same_length, expected->manifest);
        EXPECT_EQ(expected->manifest.empty_folders, std::vector<std::string>{"hollow/inner"});
        if (!c.files.empty()) {
            ASSERT_FALSE(expected->manifest.entries.empty());
            EXPECT_TRUE(std::ranges::any_of(expected->manifest.entries, [](const PackEntry& e) {
                return e.mode && (*e.mode & 0100) != 0 && e.mtime;
            }));
        }
        if (c.codec == Codec::None) {
            EXPECT_EQ(bytes, in_memory->pack.bytes);
        }
    }
}

// Unpacking from a file writes what unpacking from memory writes, and a
// damaged payload writes nothing at all.
TEST(UnpackFileToDir, WritesWhatUnpackToDirWrites) {
    const Bytes random = random_bytes(9 << 20, 6);
    const Bytes text = text_bytes(9 << 20);
    const Bytes joined = [&] {
        Bytes all = text;
        all.insert(all.end(), random.begin(), random.end());
        return all;
    }();
    const std::vector<PackEntry> entries = {
        {.path = "t/text.txt", .size = text.size(), .offset = 0},
        {.path = "r.bin", .size = random.size(), .offset = text.size()},
        {.path = "empty", .size = 0, .offset = joined.size()},
    };
    for (CompressionMode mode : {CompressionMode::Never, CompressionMode::Always}) {
        auto built = build_pack(PayloadKind::Tree, "T", entries, joined, {.compression = mode});
        ASSERT_TRUE(built) << built.error().message();
        TempDir dir;
        auto file = SpoolFile::create(dir.path());
        ASSERT_TRUE(file && file->write_at(0, built->bytes));
        auto unpacked = unpack_file_to_dir(*file, dir.path() / "out");
        ASSERT_TRUE(unpacked) << unpacked.error().message();
        EXPECT_EQ(*unpacked, built->manifest);
        EXPECT_EQ(*read_file(dir.path() / "out/t/text.txt", 1 << 30), text);
        EXPECT_EQ(*read_file(dir.path() / "out/r.bin", 1 << 30), random);
        EXPECT_EQ(fs::file_size(dir.path() / "out/empty"), 0u);

        // One payload byte changed: refused before the destination is made.
        Bytes damaged = built->bytes;
        damaged.back() ^= 1;
        auto damaged_file = SpoolFile::create(dir.path());
        ASSERT_TRUE(damaged_file && damaged_file->write_at(0, damaged));
        auto refused = unpack_file_to_dir(*damaged_file, dir.path() / "other");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), unpack_to_dir(damaged, dir.path() / "other").error().message());
        EXPECT_FALSE(fs::exists(dir.path() / "other"));
    }
}

// The digest taken while a pack goes by in pieces stands for the one read
// back: pieces of any size give the stored payload's digest, and a digest
// that does not match the manifest still refuses the pack.
TEST(PassingDigest, TakenInPiecesChecksLikeTheSecondPass) {
    const Bytes random = random_bytes(3 << 20, 8);
    const std::vector<PackEntry> entries = {{.path = "r.bin", .size = random.size(), .offset = 0}};
    auto built = build_pack(PayloadKind::File, "R", entries, random, {.compression = CompressionMode::Never});
    ASSERT_TRUE(built) << built.error().message();
    const ByteView pack = built->bytes;
    const std::uint64_t stored_offset = pack.size() - random.size();
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{12}, std::size_t{4096}, pack.size()}) {
        PassingDigest passing;
        // A piece of one byte takes long over 3 MiB: the header and manifest alone, then the rest whole.
        const std::size_t small_part = piece == 1 ? static_cast<std::size_t>(stored_offset) + 3 : pack.size();
        std::size_t at = 0;
        for (; at < small_part; at += piece) passing.take(at, pack.subspan(at, std::min(piece, pack.size() - at)));
        if (at < pack.size()) passing.take(at, pack.subspan(at));
        const auto taken = passing.taken();
        ASSERT_TRUE(taken) << piece;
        EXPECT_EQ(taken->stored_offset, stored_offset) << piece;
        EXPECT_EQ(taken->end, pack.size()) << piece;
        EXPECT_EQ(taken->digest, blake3(random)) << piece;
    }
    PassingDigest out_of_order;
    out_of_order.take(0, pack.first(100));
    out_of_order.take(200, pack.subspan(200));
    EXPECT_FALSE(out_of_order.taken());
    PassingDigest short_of_a_header;
    short_of_a_header.take(0, pack.first(11));
    EXPECT_FALSE(short_of_a_header.taken());

    TempDir dir;
    auto file = SpoolFile::create(dir.path());
    ASSERT_TRUE(file && file->write_at(0, pack));
    PassingDigest passing;
    passing.take(0, pack);
    ASSERT_TRUE(unpack_file_to_dir(*file, dir.path() / "out", passing.taken()));
    EXPECT_EQ(*read_file(dir.path() / "out/r.bin", 1 << 30), random);
    // Taken over other bytes than the file's: refused, nothing written.
    auto wrong = passing.taken();
    wrong->digest[0] ^= 1;
    const auto refused = unpack_file_to_dir(*file, dir.path() / "refused", wrong);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), CoreError::Kind::HashMismatch);
    EXPECT_FALSE(fs::exists(dir.path() / "refused"));
    // Taken over a shorter stretch: not used, the payload is read again and passes.
    auto partial = passing.taken();
    partial->end -= 1;
    partial->digest[0] ^= 1;
    EXPECT_TRUE(unpack_file_to_dir(*file, dir.path() / "again", partial));
}

// A disk that fills up stops the unpacking with its error; the file being
// written is removed, the ones before it stay whole.
// The free space is checked against the entries' total before the first
// file is written, so nothing of a pack that cannot fit is left behind.
TEST(UnpackFileToDir, APackLargerThanTheFreeSpaceWritesNothing) {
    SmallTmpfs disk(2 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    const Bytes payload = random_bytes(3 << 20, 8);
    auto built = build_pack(
        PayloadKind::Tree, "T",
        {{.path = "a.bin", .size = 1 << 20, .offset = 0}, {.path = "b.bin", .size = 2 << 20, .offset = 1 << 20}},
        payload, {.compression = CompressionMode::Never});
    ASSERT_TRUE(built);
    auto file = SpoolFile::create(default_spool_folder());
    ASSERT_TRUE(file && file->write_at(0, built->bytes));
    auto unpacked = unpack_file_to_dir(*file, disk.path() / "out");
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error().message(), "io: No space left on device");
    EXPECT_FALSE(fs::exists(disk.path() / "out/a.bin"));
    EXPECT_FALSE(fs::exists(disk.path() / "out/b.bin"));
}

// A small pack of a large compressed payload: the room for the payload
// decompressed and for the entries copied out of it is checked before the
// first byte is decompressed. The digests are broken on purpose: a payload
// decompressed at all would end in a digest error, not a lack of room.
TEST(UnpackFileToDir, RoomForTheDecompressedPayloadIsCheckedBeforeTheFirstByte) {
    SmallTmpfs disk(64 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    const std::uint64_t empty = disk.free_bytes();
    struct Case {
        const char* what;
        std::size_t size;
    };
    const Case cases[] = {
        {"larger than the disk", 200u << 20},
        {"fits once, not twice", 40u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes zeros(c.size, 0);
        auto built = build_pack(PayloadKind::File, "zeros.bin", {{.path = "zeros.bin", .size = c.size, .offset = 0}},
                                zeros, {.compression = CompressionMode::Always});
        ASSERT_TRUE(built);
        ASSERT_LT(built->bytes.size(), 64u << 10);
        const std::string digest = built->manifest.hash_blake3;
        auto at = std::search(built->bytes.begin(), built->bytes.end(), digest.begin(), digest.end());
        ASSERT_NE(at, built->bytes.end());
        *at = *at == '0' ? '1' : '0';
        auto file = SpoolFile::create(default_spool_folder());
        ASSERT_TRUE(file && file->write_at(0, built->bytes));
        auto unpacked = unpack_file_to_dir(*file, disk.path() / "out");
        ASSERT_FALSE(unpacked);
        EXPECT_EQ(unpacked.error().message(), "io: No space left on device");
        EXPECT_FALSE(fs::exists(disk.path() / "out/zeros.bin"));
        EXPECT_EQ(disk.free_bytes(), empty);
    }
}

}  // namespace
}  // namespace glint::pack
