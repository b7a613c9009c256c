/*
 * Checks the pack format from both sides. Packs built by build_pack, pack_single and pack_text are
 * taken apart byte by byte. Packs put together by hand with raw_pack, zstd_frame, sizeless_frame
 * and announcing are given to read_pack, so that each field can be shown refused or accepted. In
 * the check-order and frame tests, each refusal is repeated through check_pack_file on a spool
 * file, and each acceptance through open_pack_file and read_payload. This means the reader of
 * memory and the reader of files must agree on error text as well as on the payload. The last
 * tests read and write the manifest JSON on its own, including the optional mode, mtime and
 * empty_folders keys.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <zstd.h>

#include "glint/base/hash.hpp"
#include "glint/pack/manifest_json.hpp"
#include "glint/pack/pack.hpp"
#include "glint/pack/pack_file.hpp"
#include "pack/compression.hpp"
#include "support/print_error.hpp"
#include "support/random_bytes.hpp"

namespace glint::pack {

namespace {

// Copies the characters as bytes, with no terminator.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A pack assembled by hand, so that every field can be wrong on purpose.
Bytes raw_pack(std::string_view manifest, ByteView payload, std::uint8_t codec_byte = 0, std::uint8_t version = 1,
               std::string_view magic = "GPPK") {
    // The header is 12 bytes: four magic bytes, the version, the codec byte, two reserved bytes
    // left at zero, then the manifest length. The caller can set the magic, version and codec byte
    // to wrong values.
    Bytes out(magic.begin(), magic.end());
    out.push_back(version);
    out.push_back(codec_byte);
    out.push_back(0);
    out.push_back(0);
    const auto m = static_cast<std::uint32_t>(manifest.size());
    // The manifest length is written little-endian, lowest byte first; a 300-byte manifest gives
    // 0x2C, 0x01, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(m >> (8 * i)));
    out.insert(out.end(), manifest.begin(), manifest.end());
    // The payload follows the manifest with no length of its own. The reader must take it from
    // payload_len, which is why an appended or cut byte shows up as a payload_len mismatch.
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The digest as the manifest stores it: BLAKE3 rendered as hex text.
std::string hex_of(ByteView payload) { return to_hex(blake3(payload)); }

// Builds a one-entry file manifest whose entry covers the whole uncompressed payload from offset
// 0. The extra text is spliced in just before the closing brace, so a caller can add or repeat
// keys.
std::string manifest_json(std::uint64_t uncompressed, std::uint64_t payload_len, std::string_view codec,
                          std::string_view hash, std::string_view extra = "") {
    return fmt::format(
        R"({{"kind":"file","name":"a.txt","uncompressed_len":{},"payload_len":{},"codec":"{}","hash_blake3":"{}","entries":[{{"path":"a.txt","size":{},"offset":0}}]{}}})",
        uncompressed, payload_len, codec, hash, uncompressed, extra);
}

// One-shot compression at level 3, which writes the content size into the frame header, unlike
// sizeless_frame.
Bytes zstd_frame(ByteView payload) {
    // The buffer is first sized to the worst case, then cut down to the number of bytes
    // compression reports.
    Bytes frame(ZSTD_compressBound(payload.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), payload.data(), payload.size(), 3));
    return frame;
}

// A frame that leaves its content size out of the header, as streaming
// compressors do.
Bytes sizeless_frame(ByteView payload) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // Turning off the content-size flag is the only change from the defaults; compress2 then uses
    // the context's settings.
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    Bytes frame(ZSTD_compressBound(payload.size()));
    frame.resize(ZSTD_compress2(context, frame.data(), frame.size(), payload.data(), payload.size()));
    ZSTD_freeCCtx(context);
    // Guards the helper itself: if a size were written anyway, the sizeless cases would test
    // nothing new.
    EXPECT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), ZSTD_CONTENTSIZE_UNKNOWN);
    return frame;
}

TEST(BuildPack, WritesHeaderManifestAndPayload) {
    const Bytes payload = bytes_of("hello world");
    auto built = pack_single(PayloadKind::File, "a.txt", "a.txt", payload);
    ASSERT_TRUE(built) << built.error().message();
    const Bytes& pack = built->bytes;
    // 12 bytes is the header alone; a shorter pack would make the reads below run past the end.
    ASSERT_GE(pack.size(), 12u);
    EXPECT_EQ(std::string(pack.begin(), pack.begin() + 4), "GPPK");
    // Version 1 and codec byte 0 for an uncompressed payload, followed by two reserved zero bytes.
    EXPECT_EQ(pack[4], 1);
    EXPECT_EQ(pack[5], 0);
    EXPECT_EQ(pack[6], 0);
    EXPECT_EQ(pack[7], 0);
    // Reads the manifest length back little-endian, the mirror of raw_pack.
    const std::uint32_t m = pack[8] | pack[9] << 8 | pack[10] << 16 | pack[11] << 24;
    const std::string manifest(pack.begin() + 12, pack.begin() + 12 + m);
    // The text is compared exactly, so key order and the absence of whitespace are part of the
    // format. 11 is the length of "hello world", both uncompressed and stored, since nothing was
    // compressed.
    EXPECT_EQ(manifest,
              fmt::format(R"({{"kind":"file","name":"a.txt","uncompressed_len":11,"payload_len":11,)"
                          R"("codec":"none","hash_blake3":"{}","entries":[{{"path":"a.txt","size":11,"offset":0}}]}})",
                          hex_of(payload)));
    // Everything after the manifest is the payload, unchanged.
    EXPECT_EQ(Bytes(pack.begin() + 12 + m, pack.end()), payload);
    EXPECT_EQ(built->manifest.hash_blake3, hex_of(payload));
}

TEST(BuildPack, TextKindsLeaveNameOutAndRoundTrip) {
    struct Case {
        PayloadKind kind;
        std::string entry;
        std::string kind_name;
    };
    // Each text kind has a fixed entry name and a MIME-style kind string in the JSON.
    for (const Case& c : std::vector<Case>{{PayloadKind::Text, "message.txt", "text/plain"},
                                           {PayloadKind::Markdown, "message.md", "text/markdown"},
                                           {PayloadKind::Links, "links.uri", "text/uri-list"}}) {
        const Bytes text = bytes_of("some words to send");
        auto built = pack_text(c.kind, text);
        ASSERT_TRUE(built) << c.entry;
        // A text pack has no name: the optional is empty and the "name" key is left out of the
        // bytes entirely, rather than written as null.
        EXPECT_FALSE(built->manifest.name);
        ASSERT_EQ(built->manifest.entries.size(), 1u);
        EXPECT_EQ(built->manifest.entries[0].path, c.entry);
        const std::string pack_text_str(built->bytes.begin(), built->bytes.end());
        EXPECT_EQ(pack_text_str.find("\"name\""), std::string::npos);
        EXPECT_NE(pack_text_str.find("\"kind\":\"" + c.kind_name + "\""), std::string::npos);
        // Reading back gives an equal manifest, so an absent name round-trips as an empty
        // optional.
        auto read = read_pack(built->bytes);
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(read->manifest, built->manifest);
        EXPECT_EQ(read->payload, text);
    }
    // pack_text accepts only the three text kinds; File and Tree come back as an error instead of
    // a pack.
    for (PayloadKind kind : {PayloadKind::File, PayloadKind::Tree}) {
        auto built = pack_text(kind, bytes_of("x"));
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().message(), "unsupported payload kind");
    }
}

TEST(BuildPack, EmptyPayloadHasEmptyDigestAndOneEmptyEntry) {
    auto built = pack_single(PayloadKind::File, "e", "e", {});
    ASSERT_TRUE(built);
    EXPECT_EQ(built->manifest.uncompressed_len, 0u);
    EXPECT_EQ(built->manifest.payload_len, 0u);
    EXPECT_EQ(built->manifest.codec, Codec::None);
    EXPECT_EQ(built->manifest.hash_blake3, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
    // Braced entries give path, size and offset in that order: one entry of size 0 at offset 0,
    // even though there is no payload.
    EXPECT_EQ(built->manifest.entries, (std::vector<PackEntry>{{"e", 0, 0}}));
    auto read = read_pack(built->bytes);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->payload.empty());
}

TEST(BuildPack, RefusesBadEntriesAndCaps) {
    const Bytes payload(12, 'x');
    struct Case {
        std::vector<PackEntry> entries;
        PackOptions options;
        std::string message;  // empty: builds
    };
    // Each entry is checked against a 12-byte payload. {"a",5,10} ends at 15, past 12. {"a",0,12}
    // is an empty entry right at the end and passes. {"a",2,UINT64_MAX} would wrap around if
    // offset and size were simply added, and it is still refused. Two 6-byte entries at 0 and 6
    // touch without overlapping, while two at 0 overlap. The cap is inclusive: 12 bytes pass a cap
    // of 12 and fail a cap of 11.
    const std::vector<Case> cases = {
        {{{"a", 5, 10}}, {}, "invalid pack: entry exceeds payload"},
        {{{"a", 0, 12}}, {}, ""},
        {{{"a", 1, 12}}, {}, "invalid pack: entry exceeds payload"},
        {{{"a", 2, UINT64_MAX}}, {}, "invalid pack: entry exceeds payload"},
        {{{"a", 6, 0}, {"b", 6, 6}}, {}, ""},
        {{{"a", 6, 0}, {"b", 6, 0}}, {}, "invalid pack: overlapping entries"},
        {{{"../a", 1, 0}}, {}, "hostile path: ../a"},
        {{{"ok", 1, 0}, {"/abs", 1, 0}}, {}, "hostile path: /abs"},
        {{{"a", 12, 0}}, {.cap = 11}, "payload exceeds cap (12 > 11 bytes)"},
        {{{"a", 12, 0}}, {.cap = 12}, ""},
    };
    for (const Case& c : cases) {
        // Every case builds a Tree named "t" over the same payload, so only the entries and
        // options differ.
        auto built = build_pack(PayloadKind::Tree, "t", c.entries, payload, c.options);
        if (c.message.empty()) {
            EXPECT_TRUE(built) << built.error().message();
        } else {
            ASSERT_FALSE(built) << c.message;
            EXPECT_EQ(built.error().message(), c.message);
        }
    }
}

TEST(BuildPack, EntriesKeepTheirPathsAsGiven) {
    // Building checks paths but never rewrites them.
    auto built = build_pack(PayloadKind::Tree, std::nullopt, {{"a//b", 1, 0}}, bytes_of("x"));
    ASSERT_TRUE(built);
    // "a//b" stays as given, although safe_relative_path below would turn it into "a/b".
    EXPECT_EQ(built->manifest.entries[0].path, "a//b");
}

TEST(SafeRelativePath, NormalisesOrRefuses) {
    struct Case {
        std::string input;
        std::string expected;  // empty: refused
    };
    // Backslashes become slashes, and "." segments, empty segments and a trailing slash are
    // dropped. Any ".." segment, a leading slash or backslash, a colon anywhere, or a NUL byte
    // refuses the path. So does a path that ends up empty, such as "./.". Names that only start or
    // end with dots, like "..a", pass.
    const std::vector<Case> cases = {
        {"a.txt", "a.txt"},
        {"a\\b/./c", "a/b/c"},
        {"dir//x", "dir/x"},
        {"./a.txt", "a.txt"},
        {"a/b/", "a/b"},
        {"x\\y.txt", "x/y.txt"},
        {"..a/b..", "..a/b.."},
        {"é:", ""},  // second character is a colon even though it is the third byte
        {"", ""},
        {".", ""},
        {"./.", ""},
        {"//", ""},
        {"../x", ""},
        {"a/../x", ""},
        {"a\\..\\x", ""},
        {"/x", ""},
        {"\\x", ""},
        {"C:x", ""},
        {"C:\\x", ""},
        {"a/b:c", ""},
        {std::string("a\0b", 3), ""},
    };
    for (const Case& c : cases) {
        auto result = safe_relative_path(c.input);
        if (c.expected.empty()) {
            ASSERT_FALSE(result) << c.input;
            // The error carries the raw input, not a partly normalised form.
            EXPECT_EQ(result.error(), CoreError::hostile_path(c.input)) << c.input;
        } else {
            ASSERT_TRUE(result) << c.input;
            EXPECT_EQ(*result, c.expected);
        }
    }
    // A refused empty path is reported with nothing after the prefix.
    EXPECT_EQ(safe_relative_path("").error().message(), "hostile path: ");
}

// The bytes in a spool file, as a pack read from disk.
SpoolFile spool_of(ByteView bytes) {
    // Written from offset 0 into the default spool folder, so a file reader sees exactly the given
    // bytes.
    auto file = SpoolFile::create(default_spool_folder());
    EXPECT_TRUE(file && file->write_at(0, bytes));
    return std::move(*file);
}

// Cases are listed in the order the reader checks them. Each pack has every field before the one
// under test right, so the message shows which check comes first.
TEST(ReadPack, RefusesHostilePacksInCheckOrder) {
    const Bytes payload = bytes_of("payload!");
    const std::string hash = hex_of(payload);
    const std::string good = manifest_json(8, 8, "none", hash);
    const Bytes frame = zstd_frame(payload);
    std::string upper_hash = hash;
    // Upper-casing keeps the digest's value but changes its text; it still has to fail, so digests
    // are compared as text.
    for (char& ch : upper_hash) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const Bytes other = bytes_of("payload?");
    // A frame whose header announces 9 bytes while the manifest says 8.
    const Bytes nine = bytes_of("payload!!");
    const Bytes frame_of_nine = zstd_frame(nine);
    // Neither sizeless header says how much it holds: nine bytes is one more than the manifest
    // claims, seven is one fewer, so only decoding can find out.
    const Bytes sizeless_nine = sizeless_frame(nine);
    const Bytes sizeless_seven = sizeless_frame(bytes_of("payload"));
    Bytes cut_frame = frame;
    // Dropping the last byte leaves a frame that ends early.
    cut_frame.pop_back();

    struct Case {
        std::string name;
        Bytes pack;
        std::string message;
    };
    // The payload is one byte longer or shorter than payload_len; since the payload is simply the
    // rest of the bytes, the total size shows this.
    Bytes appended = raw_pack(good, payload);
    appended.push_back(0);
    Bytes cut = raw_pack(good, payload);
    cut.pop_back();
    const Bytes whole = raw_pack(good, payload);
    Bytes bad_length = raw_pack(good, payload);
    // Setting the low byte of the manifest length to 0xFF makes it claim more bytes than the
    // manifest and payload together hold.
    bad_length[8] = 0xFF;
    // An empty message means the case only needs an error of kind Json, whose exact text is not
    // pinned.
    const std::vector<Case> cases = {
        {"empty", {}, "invalid pack: truncated header"},
        {"eleven bytes", Bytes(whole.begin(), whole.begin() + 11), "invalid pack: truncated header"},
        {"magic", raw_pack(good, payload, 0, 1, "GPPX"), "invalid pack: bad magic"},
        {"version", raw_pack(good, payload, 0, 2), "invalid pack: unsupported version"},
        {"manifest length", bad_length, "invalid pack: truncated manifest"},
        {"twelve bytes", raw_pack("", {}), ""},  // a Json error, checked below
        {"trailing text", raw_pack(good + "x", payload), ""},
        {"missing entries",
         raw_pack(
             R"({"kind":"file","uncompressed_len":8,"payload_len":8,"codec":"none","hash_blake3":")" + hash + "\"}",
             payload),
         "json: missing field `entries`"},
        {"repeated key", raw_pack(manifest_json(8, 8, "none", hash, R"(,"codec":"none")"), payload),
         "json: duplicate field `codec`"},
        {"repeated unknown key", raw_pack(manifest_json(8, 8, "none", hash, R"(,"x":1,"x":2)"), payload),
         "json: duplicate field `x`"},
        {"unknown kind", raw_pack(R"({"kind":"zip"})", payload), "json: unknown variant `zip` for `kind`"},
        {"negative length", raw_pack(manifest_json(8, 8, "none", hash).replace(38, 0, "-"), payload), ""},
        {"appended byte", appended, "invalid pack: payload_len mismatch"},
        {"cut byte", cut, "invalid pack: payload_len mismatch"},
        {"zstd with flag 0", raw_pack(manifest_json(8, frame.size(), "zstd", hash), frame, 0),
         "invalid pack: codec flag mismatch"},
        {"none with flag 1", raw_pack(good, payload, 1), "invalid pack: codec flag mismatch"},
        {"over the ceiling", raw_pack(manifest_json(53687091201ULL, 8, "none", hash), payload),
         "payload exceeds cap (53687091201 > 53687091200 bytes)"},
        {"overlapping entries",
         raw_pack(R"({"kind":"tree","uncompressed_len":8,"payload_len":8,"codec":"none","hash_blake3":")" + hash +
                      R"(","entries":[{"path":"a","size":8,"offset":0},{"path":"b","size":8,"offset":0}]})",
                  payload),
         "invalid pack: overlapping entries"},
        {"entry beyond the payload",
         raw_pack(R"({"kind":"tree","uncompressed_len":8,"payload_len":8,"codec":"none","hash_blake3":")" + hash +
                      R"(","entries":[{"path":"a","size":99,"offset":99}]})",
                  payload),
         "invalid pack: entry exceeds payload"},
        {"frame announces another size",
         raw_pack(manifest_json(8, frame_of_nine.size(), "zstd", hash), frame_of_nine, 1),
         "invalid pack: decompress size mismatch"},
        {"sizeless frame holding more",
         raw_pack(manifest_json(8, sizeless_nine.size(), "zstd", hash), sizeless_nine, 1),
         "zstd: Destination buffer is too small"},
        {"sizeless frame holding less",
         raw_pack(manifest_json(8, sizeless_seven.size(), "zstd", hash), sizeless_seven, 1),
         "invalid pack: decompress size mismatch"},
        {"cut frame", raw_pack(manifest_json(8, cut_frame.size(), "zstd", hash), cut_frame, 1),
         "zstd: Src size is incorrect"},
        {"not a frame", raw_pack(manifest_json(8, 8, "zstd", hash), payload, 1), "zstd: Unknown frame descriptor"},
        {"none length", raw_pack(manifest_json(7, 8, "none", hash), payload),
         "invalid pack: uncompressed length mismatch"},
        {"other payload", raw_pack(good, other), "hash mismatch"},
        {"upper-case digest", raw_pack(manifest_json(8, 8, "none", upper_hash), payload), "hash mismatch"},
        {"short digest", raw_pack(manifest_json(8, 8, "none", hash.substr(2)), payload), "hash mismatch"},
    };
    for (const Case& c : cases) {
        auto read = read_pack(c.pack);
        ASSERT_FALSE(read) << c.name;
        if (c.message.empty()) {
            EXPECT_EQ(read.error().kind(), CoreError::Kind::Json) << c.name << ": " << read.error().message();
        } else {
            EXPECT_EQ(read.error().message(), c.message) << c.name;
        }
        // The reader of packs in files refuses the same way.
        auto from_file = check_pack_file(spool_of(c.pack));
        ASSERT_FALSE(from_file) << c.name;
        EXPECT_EQ(from_file.error().message(), read.error().message()) << c.name;
    }
}

TEST(ReadPack, AcceptsWhatTheFormatAllows) {
    const Bytes payload = bytes_of("payload!");
    const std::string hash = hex_of(payload);
    const Bytes frame = zstd_frame(payload);
    const Bytes sizeless = sizeless_frame(payload);
    Bytes reserved = raw_pack(manifest_json(8, 8, "none", hash), payload);
    // Reserved bytes 6 and 7 set to non-zero values are ignored.
    reserved[6] = 0xAB;
    reserved[7] = 0xCD;
    // Codec bytes 2 and 3 pass where 0 with zstd and 1 with none were refused above, so the bits
    // above the lowest need not be zero. The reader skips unknown keys of any shape, allows
    // whitespace around the manifest, accepts a missing name, and does not check entry paths like
    // "../x".
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"reserved bytes set", reserved},
        {"codec byte 2 with none", raw_pack(manifest_json(8, 8, "none", hash), payload, 2)},
        {"codec byte 3 with zstd", raw_pack(manifest_json(8, frame.size(), "zstd", hash), frame, 3)},
        {"frame without a content size", raw_pack(manifest_json(8, sizeless.size(), "zstd", hash), sizeless, 1)},
        {"unknown keys",
         raw_pack(manifest_json(8, 8, "none", hash, R"(,"future":{"a":[1,{"b":null}]},"z":-1.5)"), payload)},
        {"whitespace around", raw_pack(" \n" + manifest_json(8, 8, "none", hash) + "\t ", payload)},
        {"no name", raw_pack(R"({"kind":"tree","uncompressed_len":8,"payload_len":8,"codec":"none","hash_blake3":")" +
                                 hash + R"(","entries":[]})",
                             payload)},
        {"entry paths not checked here",
         raw_pack(R"({"kind":"tree","uncompressed_len":8,"payload_len":8,"codec":"none","hash_blake3":")" + hash +
                      R"(","entries":[{"path":"../x","size":8,"offset":0}]})",
                  payload)},
    };
    for (const auto& [name, pack] : cases) {
        auto read = read_pack(pack);
        ASSERT_TRUE(read) << name << ": " << read.error().message();
        EXPECT_EQ(read->payload, payload) << name;
        const SpoolFile file = spool_of(pack);
        // The file reader opens the pack first, then reads the payload with a 1 MiB limit, far
        // above the 8 bytes here.
        auto opened = open_pack_file(file);
        ASSERT_TRUE(opened) << name << ": " << opened.error().message();
        auto streamed = read_payload(*opened, 1 << 20);
        ASSERT_TRUE(streamed) << name << ": " << streamed.error().message();
        EXPECT_EQ(*streamed, payload) << name;
        EXPECT_EQ(opened->manifest, read->manifest) << name;
    }
}

// The second argument of read_pack caps the uncompressed length. A zstd pack is held to it through
// its uncompressed_len of 8, not through the smaller size of its frame.
TEST(ReadPack, RefusesPayloadBeyondAvailableMemoryBeforeAllocating) {
    const Bytes payload = bytes_of("payload!");
    const std::string hash = hex_of(payload);
    const Bytes frame = zstd_frame(payload);
    auto none = read_pack(raw_pack(manifest_json(8, 8, "none", hash), payload), 7);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "payload exceeds cap (8 > 7 bytes)");
    auto zstd = read_pack(raw_pack(manifest_json(8, frame.size(), "zstd", hash), frame, 1), 7);
    ASSERT_FALSE(zstd);
    EXPECT_EQ(zstd.error(), CoreError::payload_exceeds_cap(8, 7));
    // The cap is inclusive: 8 bytes pass a cap of 8.
    EXPECT_TRUE(read_pack(raw_pack(manifest_json(8, 8, "none", hash), payload), 8));

    // A small frame claiming 40 GiB: refused by its own header, never allocated.
    const std::uint64_t huge = 40ULL << 30;
    // Frame header: magic, single-segment with an 8-byte content size, then
    // one RLE block (last block, 128 KiB of one byte).
    Bytes bomb = {0x28, 0xB5, 0x2F, 0xFD, 0xE0};
    // The 40 GiB content size follows the descriptor byte as 8 bytes, lowest first.
    for (int i = 0; i < 8; ++i) bomb.push_back(static_cast<std::uint8_t>(huge >> (8 * i)));
    // The 3-byte block header holds the last-block flag in bit 0, the block type in bits 1 and 2,
    // and the block size from bit 3 up: 1 + 2 + (131072 << 3) = 1048579.
    const std::uint32_t block = 1 | 1 << 1 | (128u << 10) << 3;
    for (int i = 0; i < 3; ++i) bomb.push_back(static_cast<std::uint8_t>(block >> (8 * i)));
    // An RLE block's content is the single byte to repeat.
    bomb.push_back('A');
    auto announced = ZSTD_getFrameContentSize(bomb.data(), bomb.size());
    // The library itself reads 40 GiB from this header, so the reader has a real announced size to
    // refuse.
    ASSERT_EQ(announced, huge);
    // The cap is 1 GiB. The expected error is the cap, so the mismatched digest of "payload!"
    // plays no part.
    auto read = read_pack(raw_pack(manifest_json(huge, bomb.size(), "zstd", hash), bomb, 1), 1 << 30);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), CoreError::payload_exceeds_cap(huge, 1 << 30));
}

// A frame announcing 256 MiB after a 1 MiB window that holds 128 KiB: with
// no memory limit, it fails on the bytes really produced (bench_forged_pack
// measures the time and memory this takes at 4 GiB).
TEST(ReadPack, AForgedFrameSizeFailsOnTheBytesProduced) {
    // With the cap at UINT64_MAX, no size check stops the frame, so decoding actually starts.
    const std::uint64_t announced = 256u << 20;
    Bytes forged = {0x28, 0xB5, 0x2F, 0xFD, 0xC0, 0x50};
    for (int i = 0; i < 8; ++i) forged.push_back(static_cast<std::uint8_t>(announced >> (8 * i)));
    const std::uint32_t block = 1 | 1 << 1 | (128u << 10) << 3;
    // The same single 128 KiB RLE block of 'A' as in the test above.
    for (int i = 0; i < 3; ++i) forged.push_back(static_cast<std::uint8_t>(block >> (8 * i)));
    forged.push_back('A');
    ASSERT_EQ(ZSTD_getFrameContentSize(forged.data(), forged.size()), announced);
    // The error has to come from the decoder, before any digest is compared.
    auto read = read_pack(raw_pack(manifest_json(announced, forged.size(), "zstd", hex_of({})), forged, 1), UINT64_MAX);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), "zstd: Data corruption detected");
}

// An honest frame with the content size in its header rewritten to `announced`.
Bytes announcing(Bytes frame, std::uint64_t announced) {
    // The frame descriptor byte sits right after the 4-byte magic.
    const std::uint8_t descriptor = frame[4];
    const bool single_segment = (descriptor & 0x20) != 0;
    const int size_flag = descriptor >> 6;
    // Bit 0x20 marks a single-segment frame. The top two bits choose the content-size field: flag
    // 0 means 1 byte in a single-segment frame and no field otherwise, while flags 1, 2 and 3 mean
    // 2, 4 and 8 bytes.
    const std::size_t field = size_flag == 0 ? (single_segment ? 1 : 0) : std::size_t{1} << size_flag;
    // The field starts after the descriptor, a window byte that only non-single-segment frames
    // have, and a dictionary id of 0, 1, 2 or 4 bytes chosen by the low two bits. For a
    // single-segment frame with no id, it starts at offset 5.
    const std::size_t at = 5 + (single_segment ? 0 : 1) + std::array<std::size_t, 4>{0, 1, 2, 4}[descriptor & 3];
    // A 2-byte field stores the size minus 256, so announcing 300 writes 44.
    const std::uint64_t stored = field == 2 ? announced - 256 : announced;
    for (std::size_t i = 0; i < field; ++i) frame[at + i] = static_cast<std::uint8_t>(stored >> (8 * i));
    // The library must read back the new size. This fails if the field was located wrongly or the
    // size does not fit the existing field.
    EXPECT_EQ(ZSTD_getFrameContentSize(frame.data(), frame.size()), announced);
    return frame;
}

// Produces repetitive but not constant lines, so the text compresses well. Each line carries size,
// so frames made for different sizes differ, and the output is cut to exactly size bytes, which
// may split the last line.
Bytes lines_of(std::size_t size) {
    Bytes out;
    for (std::size_t n = 0; out.size() < size; ++n) {
        const std::string line = fmt::format("line {} of {}\n", n * 7919 % 1000, size);
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(size);
    return out;
}

// A frame holding more than uncompressed_len is refused by both readers with
// the same error, whatever the size, whether the frame records it and however
// the input falls into pieces; up to a decoder step (1 MiB), that error is
// the one of one-shot decompression into exactly uncompressed_len bytes.
TEST(ReadPack, FramesHoldingMoreFailAlikeInBothReaders) {
    // Found by fuzzing: a frame announcing 2407 bytes with one block of 19
    // literals ("hello\ncompress me \n") and one sequence whose match runs
    // past the 2407th byte. The reader of files answered "Data corruption
    // detected", the reader of memory (and one-shot decompression into 2407
    // bytes) "Destination buffer is too small".
    const Bytes fuzzed = {0x28, 0xb5, 0x2f, 0xfd, 0x60, 0x67, 0x08, 0xdd, 0x00, 0x00, 0x98, 0x68, 0x65,
                          0x6c, 0x6c, 0x6f, 0x0a, 0x63, 0x6f, 0x6d, 0x70, 0x72, 0x65, 0x73, 0x73, 0x20,
                          0x6d, 0x65, 0x20, 0x0a, 0x01, 0x00, 0xcc, 0x72, 0xbf, 0x84, 0x01};
    struct Case {
        std::string name;
        Bytes frame;
        std::uint64_t length;
    };
    std::vector<Case> cases = {{"fuzzed", fuzzed, 2407}};
    // For each length, length + 1 bytes are compressed. One frame's header is rewritten to claim
    // length; the other leaves the size out. For example, length 8 compresses 9 bytes into a frame
    // announcing 8.
    for (std::size_t length : {std::size_t{8}, std::size_t{200} << 10, std::size_t{3} << 20}) {
        const Bytes more = lines_of(length + 1);
        cases.push_back(
            {fmt::format("announcing {} of {}", length, more.size()), announcing(zstd_frame(more), length), length});
        cases.push_back({fmt::format("sizeless, {} for {}", more.size(), length), sizeless_frame(more), length});
    }
    // Incompressible: the frame itself spans several pieces of input.
    const Bytes noise = random_bytes((3 << 20) + 1, 11);
    cases.push_back(
        {"random, announcing one byte less", announcing(zstd_frame(noise), noise.size() - 1), noise.size() - 1});
    for (const Case& c : cases) {
        // The manifest claims c.length bytes; both readers must stop in the decoder, so the digest
        // is never reached.
        const Bytes pack = raw_pack(manifest_json(c.length, c.frame.size(), "zstd", hex_of({})), c.frame, 1);
        // With no cap, only the decoder's own limit of c.length bytes can stop the extra byte.
        auto read = read_pack(pack, UINT64_MAX);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().kind(), CoreError::Kind::Zstd) << c.name << ": " << read.error().message();
        auto from_file = check_pack_file(spool_of(pack));
        ASSERT_FALSE(from_file) << c.name;
        EXPECT_EQ(from_file.error().message(), read.error().message()) << c.name;
        // For lengths within one decoder step (8, 200 KiB and the fuzzed 2407), the message must
        // also match one-shot decompression into exactly c.length bytes. The 3 MiB cases skip
        // this.
        if (c.length <= kDecodeStep) {
            Bytes room(c.length);
            const std::size_t one_shot = ZSTD_decompress(room.data(), room.size(), c.frame.data(), c.frame.size());
            ASSERT_TRUE(ZSTD_isError(one_shot)) << c.name;
            EXPECT_EQ(read.error().message(), std::string("zstd: ") + ZSTD_getErrorName(one_shot)) << c.name;
        }
    }
}

TEST(ManifestJson, RoundTripsEveryKindAndEscapesText) {
    for (PayloadKind kind :
         {PayloadKind::File, PayloadKind::Tree, PayloadKind::Text, PayloadKind::Markdown, PayloadKind::Links}) {
        // A name is given only for Tree, with a quote, a backslash, a newline and a non-ASCII
        // character to test escaping. uncompressed_len at UINT64_MAX tests the full 64-bit range.
        // The entries cover mode and mtime at their maximums, both at zero (which must read back
        // as present zeros), and both absent.
        Manifest m{
            .kind = kind,
            .name = kind == PayloadKind::Tree ? std::optional<std::string>("na\"me\\\n✓") : std::nullopt,
            .uncompressed_len = UINT64_MAX,
            .payload_len = 3,
            .codec = Codec::Zstd,
            .hash_blake3 = std::string(64, 'a'),
            .entries = {{"a/\"b\"", 1, 2, kMaxEntryMode, kMaxEntryMtime}, {"c", UINT64_MAX, 0, 0, 0}, {"d", 0, 3}},
            .empty_folders = {"e", "f/g"}};
        auto json = manifest_to_json(m);
        ASSERT_TRUE(json);
        auto back = manifest_from_json(*json);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(*back, m);
    }
    // A name that is a lone 0xFF byte is not valid UTF-8, and writing it fails with a Json error
    // instead of producing text.
    Manifest bad{.name = std::string("\xff")};
    auto json = manifest_to_json(bad);
    ASSERT_FALSE(json);
    EXPECT_EQ(json.error().kind(), CoreError::Kind::Json);
}

// A manifest as this version writes it for a folder with an executable
// script, a file with a time and an empty folder.
constexpr std::string_view kManifestWithMetadata =
    R"({"kind":"tree","name":"d","uncompressed_len":9,"payload_len":9,"codec":"none","hash_blake3":"HASH",)"
    R"("entries":[{"path":"run.sh","size":5,"offset":0,"mode":493,"mtime":1700000000},)"
    R"({"path":"notes/a.txt","size":4,"offset":5,"mode":420,"mtime":0}],"empty_folders":["logs","cache/tmp"]})";

// A reader that knows only path, size and offset (the reading rules of the
// manifest before the metadata keys) reads such a pack whole: the keys it
// does not know are skipped, inside entries and at the top.
TEST(ManifestJson, AReaderThatSkipsTheMetadataKeysStillReadsThePack) {
    const Bytes payload = bytes_of("echo\nnote");
    std::string json(kManifestWithMetadata);
    // The text HASH in the constant becomes the digest of "echo\nnote": run.sh covers the 5 bytes
    // "echo\n" and notes/a.txt covers "note" from offset 5. Modes 493 and 420 are 0755 and 0644 in
    // octal.
    json.replace(json.find("HASH"), 4, hex_of(payload));
    auto read = read_pack(raw_pack(json, payload));
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_EQ(read->manifest.entries.size(), 2u);
    EXPECT_EQ(read->manifest.entries[0].path, "run.sh");
    EXPECT_EQ(read->manifest.entries[0].size, 5u);
    EXPECT_EQ(read->manifest.entries[1].path, "notes/a.txt");
    EXPECT_EQ(read->manifest.entries[1].offset, 5u);
    EXPECT_EQ(read->payload, payload);
}

// The metadata keys are read strictly: a value out of range, of another
// type or naming a path outside the destination refuses the whole manifest.
TEST(ManifestJson, RefusesHostileMetadata) {
    // Splices one or more keys into the only entry, after path, size and offset.
    const auto with_entry_key = [](std::string_view key_and_value) {
        return fmt::format(
            R"({{"kind":"tree","uncompressed_len":1,"payload_len":1,"codec":"none","hash_blake3":"","entries":[{{"path":"a","size":1,"offset":0,{}}}]}})",
            key_and_value);
    };
    // The value goes after "empty_folders":, so a case can also append a second key after it.
    const auto with_folders = [](std::string_view value) {
        return fmt::format(
            R"({{"kind":"tree","uncompressed_len":0,"payload_len":0,"codec":"none","hash_blake3":"","entries":[],"empty_folders":{}}})",
            value);
    };
    std::string many = "[";
    // Runs from 0 to kMaxEmptyFolders inclusive, one folder over the limit.
    for (std::size_t i = 0; i <= kMaxEmptyFolders; ++i) many += i == 0 ? R"("a")" : R"(,"a")";
    many += "]";
    // Modes are reported in octal. 2541 is 04755 with the set-user-ID bit, 1023 is 01777 with the
    // sticky bit, and 33261 is 0100755 with file-type bits. Only permission bits up to 511 (0777)
    // pass. 253402300800 is one past the largest mtime accepted below.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {with_entry_key(R"("mode":2541)"), "json: `mode` 4755 is not permission bits"},
        {with_entry_key(R"("mode":1023)"), "json: `mode` 1777 is not permission bits"},
        {with_entry_key(R"("mode":33261)"), "json: `mode` 100755 is not permission bits"},
        {with_entry_key(R"("mode":"755")"), "json: invalid type: a string, expected an unsigned 64-bit integer"},
        {with_entry_key(R"("mode":-1)"), "json: invalid type: a negative integer, expected an unsigned 64-bit integer"},
        {with_entry_key(R"("mode":420,"mode":493)"), "json: duplicate field `mode`"},
        {with_entry_key(R"("mtime":-1)"),
         "json: invalid type: a negative integer, expected an unsigned 64-bit integer"},
        {with_entry_key(R"("mtime":1.5)"),
         "json: invalid type: a floating-point number, expected an unsigned 64-bit integer"},
        {with_entry_key(R"("mtime":true)"), "json: invalid type: a boolean, expected an unsigned 64-bit integer"},
        {with_entry_key(R"("mtime":253402300800)"), "json: `mtime` 253402300800 is past the year 9999"},
        {with_entry_key(R"("mtime":18446744073709551615)"), "json: `mtime` 18446744073709551615 is past the year 9999"},
        {with_folders(R"("logs")"), "json: invalid type: a string, expected an array of folder paths"},
        {with_folders(R"({"logs":1})"), "json: invalid type: an object, expected an array of folder paths"},
        {with_folders(R"(["../x"])"), "json: empty folder: hostile path: ../x"},
        {with_folders(R"(["ok","a/../../b"])"), "json: empty folder: hostile path: a/../../b"},
        {with_folders(R"(["/etc"])"), "json: empty folder: hostile path: /etc"},
        {with_folders(R"(["\\etc"])"), "json: empty folder: hostile path: \\etc"},
        {with_folders(R"(["C:x"])"), "json: empty folder: hostile path: C:x"},
        {with_folders(R"([""])"), "json: empty folder: hostile path: "},
        {with_folders(R"(["./."])"), "json: empty folder: hostile path: ./."},
        {with_folders(R"([1])"), "json: invalid type: an unsigned integer, expected a folder path"},
        {with_folders(R"([null])"), "json: invalid type: null, expected a folder path"},
        {with_folders(R"([["a"]])"), "json: invalid type: an array, expected a folder path"},
        {with_folders(R"([{"path":"a"}])"), "json: invalid type: an object, expected a folder path"},
        {with_folders(R"(["a"],"empty_folders":["b"])"), "json: duplicate field `empty_folders`"},
        {with_folders(many), fmt::format("json: more than {} empty folders", kMaxEmptyFolders)},
    };
    for (const auto& [json, message] : cases) {
        auto m = manifest_from_json(json);
        ASSERT_FALSE(m) << json.substr(0, 200);
        EXPECT_EQ(m.error().message(), message) << json.substr(0, 200);
    }
    // At the ends of the ranges, and a folder normalised as entry paths are.
    auto edges = manifest_from_json(with_folders(R"(["a//b/./c"])"));
    ASSERT_TRUE(edges) << edges.error().message();
    // An empty-folder path is normalised the same way safe_relative_path normalises entry paths.
    EXPECT_EQ(edges->empty_folders, std::vector<std::string>{"a/b/c"});
    // 511 and 253402300799 are accepted as the largest values and read back equal to kMaxEntryMode
    // and kMaxEntryMtime.
    auto limits = manifest_from_json(with_entry_key(R"("mode":511,"mtime":253402300799)"));
    ASSERT_TRUE(limits) << limits.error().message();
    EXPECT_EQ(limits->entries.front().mode, kMaxEntryMode);
    EXPECT_EQ(limits->entries.front().mtime, kMaxEntryMtime);

    // A builder refuses to write what a reader would refuse.
    const std::vector<std::pair<std::vector<PackEntry>, std::vector<std::string>>> unwritable = {
        {{{.path = "a", .size = 1, .mode = 04755}}, {}},
        {{{.path = "a", .size = 1, .mtime = kMaxEntryMtime + 1}}, {}},
        {{{.path = "a", .size = 1}}, {"../up"}},
        {{{.path = "a", .size = 1}}, std::vector<std::string>(kMaxEmptyFolders + 1, "f")},
    };
    for (const auto& [entries, folders] : unwritable) {
        // The folders are build_pack's last argument; each of the four cases must fail to build.
        auto built = build_pack(PayloadKind::Tree, "t", entries, bytes_of("x"), {}, folders);
        EXPECT_FALSE(built) << entries.front().path << " " << folders.size();
    }
}

TEST(ManifestJson, RefusesWrongShapes) {
    // tail.substr(21) drops the leading "uncompressed_len":1, so those cases give their own
    // length. The "lz4" object lacks several required fields, yet the unknown codec is what gets
    // reported. 18446744073709551616 is 2^64, one past UINT64_MAX, and it is parsed as a
    // floating-point number.
    const std::string tail = R"("uncompressed_len":1,"payload_len":1,"codec":"none","hash_blake3":"","entries":[]})";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[]", "json: invalid type: an array, expected a manifest object"},
        {R"({"kind":1,)" + tail, "json: invalid type: an unsigned integer, expected a string"},
        {R"({"kind":"file","uncompressed_len":"1",)" + tail.substr(21),
         "json: invalid type: a string, expected an unsigned 64-bit integer"},
        {R"({"kind":"file","codec":"lz4","uncompressed_len":1})", "json: unknown variant `lz4` for `codec`"},
        {R"({"kind":"file","uncompressed_len":1,"payload_len":1,"codec":"none","hash_blake3":"","entries":[1]})",
         "json: invalid type: an unsigned integer, expected an entry object"},
        {R"({"kind":"file","uncompressed_len":1,"payload_len":1,"codec":"none","hash_blake3":"","entries":[{"path":"a","size":1}]})",
         "json: missing field `offset`"},
        {R"({"kind":"file","uncompressed_len":1,"payload_len":1,"codec":"none","hash_blake3":"","entries":[{"path":"a","path":"b","size":1,"offset":0}]})",
         "json: duplicate field `path`"},
        {R"({"kind":"file","uncompressed_len":18446744073709551616,)" + tail.substr(21),
         "json: invalid type: a floating-point number, expected an unsigned 64-bit integer"},
    };
    for (const auto& [json, message] : cases) {
        auto m = manifest_from_json(json);
        ASSERT_FALSE(m) << json;
        EXPECT_EQ(m.error().message(), message) << json;
    }
    // A null name reads as absent.
    auto m = manifest_from_json(R"({"kind":"file","name":null,)" + tail);
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_FALSE(m->name);
}

}  // namespace
}  // namespace glint::pack
