/*
 * Tests pack_fingerprint, which turns a pack manifest into a 64-character lowercase hex string.
 * The first test builds a base pack from PackShape's defaults. It then builds packs that each
 * change one field and checks which changes alter the fingerprint. Storage compression does not
 * alter it; entry names, cut points, title, kind and payload bytes do. The second test checks that
 * a receiver which parses the built bytes with read_pack gets the same fingerprint the sender
 * shows, and that this differs from the payload's own hash.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glint/pack/fingerprint.hpp"
#include "glint/pack/pack.hpp"

namespace glint::pack {
namespace {

// Inputs to build_pack, defaulted to a two-file tree titled "photos" over the 6-byte payload
// "abcdef". Entries are {path, size, offset}. Each case below overrides only the fields it names,
// and the rest keep these defaults.
struct PackShape {
    PayloadKind kind = PayloadKind::Tree;
    std::optional<std::string> name = "photos";
    std::vector<PackEntry> entries = {{"photos/a.jpg", 3, 0}, {"photos/b.jpg", 3, 3}};
    std::string payload = "abcdef";
    CompressionMode compression = CompressionMode::Never;
};

// Calls value() directly, so every shape in these tests is assumed to build successfully.
BuiltPack built(const PackShape& shape) {
    return build_pack(shape.kind, shape.name, shape.entries, as_bytes(shape.payload),
                      {.compression = shape.compression})
        .value();
}

TEST(PackFingerprint, TellsApartPacksThatDifferOnlyInWhatTheyDeliver) {
    struct Case {
        const char* what;
        PackShape other;
        // True when the fingerprint must equal the base pack's fingerprint.
        bool same;
    };
    const PackShape base;
    // Only "stored compressed instead" and the identical pack match the base. So the fingerprint
    // follows what is delivered, not how it is stored. "the names swapped" keeps the same names
    // and bytes but pairs them differently. "the bytes cut elsewhere" keeps the names but splits
    // "abcdef" as 2 + 4 instead of 3 + 3.
    const Case cases[] = {
        {"the same pack again", {}, true},
        {"stored compressed instead", {.compression = CompressionMode::Always}, true},
        {"another entry name", {.entries = {{"photos/a.jpg", 3, 0}, {"photos/invoice.exe", 3, 3}}}, false},
        {"another folder name", {.entries = {{"other/a.jpg", 3, 0}, {"other/b.jpg", 3, 3}}}, false},
        {"another title", {.name = "holiday"}, false},
        {"no title", {.name = std::nullopt}, false},
        {"the names swapped", {.entries = {{"photos/b.jpg", 3, 0}, {"photos/a.jpg", 3, 3}}}, false},
        {"the bytes cut elsewhere", {.entries = {{"photos/a.jpg", 2, 0}, {"photos/b.jpg", 4, 2}}}, false},
        // Length-prefixed fields: a name cannot borrow the start of the next one.
        {"a boundary moved between names", {.entries = {{"photos/a.jpgp", 3, 0}, {"hotos/b.jpg", 3, 3}}}, false},
        {"another kind", {.kind = PayloadKind::File, .name = "photos"}, false},
        {"other bytes", {.payload = "abcdeg"}, false},
    };
    const std::string base_print = pack_fingerprint(built(base).manifest);
    for (const Case& c : cases) {
        const std::string other = pack_fingerprint(built(c.other).manifest);
        // The comparison is against the expected flag, so both unwanted equality and unwanted
        // difference fail the test.
        EXPECT_EQ(other == base_print, c.same) << c.what;
    }
}

TEST(PackFingerprint, TheReceiverComputesWhatTheSenderShows) {
    // Built compressed, so the bytes the receiver parses are not the raw payload.
    const BuiltPack pack = built({.compression = CompressionMode::Always});
    auto received = read_pack(pack.bytes);
    ASSERT_TRUE(received.has_value());
    const std::string shown = pack_fingerprint(pack.manifest);
    EXPECT_EQ(pack_fingerprint(received->manifest), shown);
    // 64 lowercase hex digits, which is 32 bytes of digest.
    EXPECT_EQ(shown.size(), 64u);
    EXPECT_EQ(shown.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Not the payload's own digest, which names no file.
    EXPECT_NE(shown, pack.manifest.hash_blake3);
}

}  // namespace
}  // namespace glint::pack
