/*
 * Tests the zstd rules that decide and carry out payload compression for packs. Listed compressed
 * extensions skip compression, while worth_compressing probes small payloads whole and large ones
 * in four spaced chunks. compress_payload writes frames that record their content size, and
 * decompress_payload refuses output beyond the size it is told. choose_codec is driven through
 * build_pack and read_pack, so the chosen codec, the header flag and the round trip are checked
 * together.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <zstd.h>

#include "glint/pack/pack.hpp"
#include "pack/compression.hpp"
#include "support/random_bytes.hpp"

namespace glint::pack {
namespace {

// The result repeats one text line to exactly n bytes and compresses well; n = 0 gives an empty
// result.
Bytes text_bytes(std::size_t n) {
    const std::string line = "the quick brown fox jumps over the lazy dog, again and again\n";
    Bytes out;
    out.reserve(n);
    while (out.size() < n) out.push_back(static_cast<std::uint8_t>(line[out.size() % line.size()]));
    return out;
}

// The window log a frame was written with, from its header.
unsigned frame_window_log(ByteView frame) {
    // This only tells whether the frame needs a window above 2^22. It decodes into a 64 KiB buffer
    // with the window capped at 22, and any error reads as 23, so 22 means "22 or less".
    ZSTD_inBuffer in{frame.data(), frame.size(), 0};
    ZSTD_DCtx* d = ZSTD_createDCtx();
    // Refuse windows above 2^22: decoding fails exactly when the frame asked for more.
    ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, 22);
    Bytes out(1 << 16);
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    const std::size_t r = ZSTD_decompressStream(d, &o, &in);
    ZSTD_freeDCtx(d);
    return ZSTD_isError(r) ? 23 : 22;
}

TEST(IncompressibleName, MatchesListedExtensionsOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"photo.JPG", true},      {"a/b/c.Jpeg", true},  {"dir\\clip.mp4", true},
        {".jpg", true},           {"x.tar.gz", true},    {"font.woff2", true},
        {"notes.txt", false},     {"jpg", false},        {"photo.", false},
        {"photo.jpg.txt", false}, {"zip/readme", false}, {"dir.zip\\readme", false},
        {"a.JPEG2", false},       {"", false},
    };
    // Matching takes the last extension of the last path part after / or \, case-insensitively. An
    // extension inside a directory or followed by another does not count, while ".jpg" on its own
    // does.
    for (const auto& [name, expected] : cases) EXPECT_EQ(is_incompressible_name(name), expected) << name;
}

TEST(WorthCompressing, ProbesSmallWholeAndLargeInFourChunks) {
    // The 63- and 64-byte zero cases place the size threshold at 64 bytes: content that compresses
    // perfectly is still refused below it.
    EXPECT_FALSE(worth_compressing(Bytes(63, 0)));
    EXPECT_TRUE(worth_compressing(Bytes(64, 0)));
    EXPECT_FALSE(worth_compressing(random_bytes(100000, 7)));
    EXPECT_TRUE(worth_compressing(text_bytes(100000)));

    // 600 KiB whose first 128 KiB are random and the rest zeros: the chunks
    // at 161109, 322218 and 483327 see the zeros.
    Bytes mixed(614400, 0);
    // The offsets are spaced (614400 − 131072) / 3 = 161109 apart, remainder 1, and 483327 +
    // 131072 = 614399.
    const Bytes head = random_bytes(131072, 7);
    std::copy(head.begin(), head.end(), mixed.begin());
    EXPECT_TRUE(worth_compressing(mixed));

    // Zeros only where no chunk looks: between the chunks.
    Bytes gaps = random_bytes(614400, 7);
    // Zeros run from 131072 to 161108, after the random head and before the chunk at 161109, so
    // the probe sees only noise.
    std::fill(gaps.begin() + 131072, gaps.begin() + 161109, 0);
    EXPECT_FALSE(worth_compressing(gaps));
    // The last chunk ends at 614399: a zero tail from there on is not seen.
    Bytes last_chunk = random_bytes(614400, 7);
    // Zeros fill the whole chunk from 483327 up to 614399.
    std::fill(last_chunk.begin() + 483327, last_chunk.begin() + 614399, 0);
    EXPECT_TRUE(worth_compressing(last_chunk));
}

TEST(CompressPayload, FramesRecordSizeAndRoundTrip) {
    // Sizes 0 and 1 check that empty and one-byte payloads still make valid frames.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{5000}}) {
        const Bytes payload = text_bytes(n);
        auto frame = compress_payload(payload);
        ASSERT_TRUE(frame) << n;
        // The content size read from the frame header must equal n, including 0.
        EXPECT_EQ(ZSTD_getFrameContentSize(frame->data(), frame->size()), n);
        auto back = decompress_payload(*frame, n);
        ASSERT_TRUE(back) << n;
        EXPECT_EQ(*back, payload);
    }
}

TEST(CompressPayload, StrongSettingUpToEightMiBOnly) {
    // Level 19 with an 8 MiB window asks decoders for 2^23; level 3 over
    // more than 8 MiB uses its default, smaller window.
    for (const auto& [size, window_log] :
         {std::pair{std::size_t{8388608}, 23u}, std::pair{std::size_t{8388609}, 22u}}) {
        const Bytes payload = text_bytes(size);
        auto frame = compress_payload(payload);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame_window_log(*frame), window_log) << size;
        EXPECT_EQ(ZSTD_getFrameContentSize(frame->data(), frame->size()), size);
        auto back = decompress_payload(*frame, size);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, payload);
    }
}

TEST(DecompressPayload, OutputLargerThanAnnouncedIsAZstdError) {
    const Bytes payload = text_bytes(1000);
    auto frame = compress_payload(payload);
    ASSERT_TRUE(frame);
    // When the frame holds 1000 bytes but 999 are allowed, the overrun is reported as a Zstd-kind
    // error.
    auto small = decompress_payload(*frame, 999);
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error().kind(), CoreError::Kind::Zstd);
    // Raw text is no zstd frame; zstd's own error name comes back behind a "zstd: " prefix.
    auto garbage = decompress_payload(payload, 1000);
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().message(), "zstd: Unknown frame descriptor");
}

TEST(CodecDecision, FollowsModeNamesAndProbe) {
    const Bytes text = text_bytes(4096);
    const Bytes noise = random_bytes(4096, 7);
    struct Case {
        std::string name;
        CompressionMode mode;
        std::vector<PackEntry> entries;
        Bytes payload;
        Codec expected;
    };
    // Never always stays None, and Always picks Zstd even for noise and empty payloads. Auto gives
    // None for empty payloads, for all-compressed names without probing, for 63 bytes below the
    // threshold and for noise. One text entry among compressed ones, or no entries at all, sends
    // Auto to the probe.
    const std::vector<Case> cases = {
        {"never", CompressionMode::Never, {{"a.txt", 4096, 0}}, text, Codec::None},
        {"always on noise", CompressionMode::Always, {{"a.bin", 4096, 0}}, noise, Codec::Zstd},
        {"always on empty", CompressionMode::Always, {{"e", 0, 0}}, {}, Codec::Zstd},
        {"auto empty", CompressionMode::Auto, {{"e", 0, 0}}, {}, Codec::None},
        {"auto photo skips probe", CompressionMode::Auto, {{"photo.JPG", 4096, 0}}, text, Codec::None},
        {"auto only compressed formats",
         CompressionMode::Auto,
         {{"a.zip", 2048, 0}, {"b.mp4", 2048, 2048}},
         text,
         Codec::None},
        {"auto one text file among them",
         CompressionMode::Auto,
         {{"a.zip", 2000, 0}, {"b.mp4", 2000, 2000}, {"notes.txt", 96, 4000}},
         text,
         Codec::Zstd},
        {"auto no entries probes", CompressionMode::Auto, {}, text, Codec::Zstd},
        {"auto text", CompressionMode::Auto, {{"message.txt", 4096, 0}}, text, Codec::Zstd},
        {"auto short text", CompressionMode::Auto, {{"message.txt", 63, 0}}, Bytes(63, 'a'), Codec::None},
        {"auto noise", CompressionMode::Auto, {{"a.bin", 4096, 0}}, noise, Codec::None},
    };
    for (const Case& c : cases) {
        auto built = build_pack(PayloadKind::Tree, "t", c.entries, c.payload, {.compression = c.mode});
        ASSERT_TRUE(built) << c.name << ": " << built.error().message();
        EXPECT_EQ(built->manifest.codec, c.expected) << c.name;
        // Byte 5 of a built pack is the codec flag: 1 for Zstd, 0 for None.
        EXPECT_EQ(built->bytes[5], c.expected == Codec::Zstd ? 1 : 0) << c.name;
        auto read = read_pack(built->bytes);
        ASSERT_TRUE(read) << c.name << ": " << read.error().message();
        // read_pack must return the original payload whichever codec was chosen.
        EXPECT_EQ(read->payload, c.payload) << c.name;
        if (c.mode == CompressionMode::Always) {
            // For Always, payload_len equals the pack size less 12 and less the 16-bit
            // little-endian value at bytes 8 and 9, so it covers the rest of the pack.
            EXPECT_EQ(built->manifest.payload_len, built->bytes.size() - 12 - (built->bytes[8] | built->bytes[9] << 8));
        }
    }
}

TEST(CodecDecision, AlwaysStoresAFrameLongerThanThePayload) {
    const Bytes noise = random_bytes(70000, 7);
    // Called directly with no entries on 70000 random bytes.
    auto always = choose_codec(CompressionMode::Always, {}, noise);
    ASSERT_TRUE(always);
    EXPECT_EQ(always->codec, Codec::Zstd);
    // Always keeps the zstd frame even though it is longer than the raw noise.
    EXPECT_GT(always->frame.size(), noise.size());
}

}  // namespace
}  // namespace glint::pack
