/*
 * Tests the light packet format. Header packets are 74 bytes with fixed field offsets, and symbol
 * packets are 14 bytes of framing plus the symbol; both round-trip through parse_packet. Parsing
 * checks length, magic and version before the CRC, and a CRC mismatch comes back as a successful
 * DamagedPacket rather than an error. Only after the CRC passes are the type, its size and then
 * the header's content checked, the QR level before the size agreement. reseal lets a test edit a
 * packet and still pass the CRC, so those content checks can be reached.
 */
#include "glint/codes/light_packet.hpp"

#include <gtest/gtest.h>

#include <string>

#include "codes/crc32c.hpp"
#include "glint/base/byte_order.hpp"

namespace glint::codes {
namespace {

// The fields agree: ceil(1000 / 256) = 4 = k, and the OTI repeats total_len as F and block_len as
// T. So this header passes every content check and each case below breaks exactly one thing.
LightHeader sample_header() {
    LightHeader header;
    header.total_len = 1000;
    header.block_len = 256;
    header.k = 4;
    // F = 1000 (40-bit BE), reserved, T = 256, Z = 1, N = 1, Al = 8.
    header.oti = {0, 0, 0, 0x03, 0xE8, 0, 0x01, 0x00, 1, 0, 1, 8};
    // Distinct bytes, so a digest byte read from the wrong place would show in the equality check
    // after parsing.
    for (std::size_t i = 0; i < header.digest.size(); ++i) header.digest[i] = static_cast<std::uint8_t>(i * 7);
    header.params = LightParams{12, 10, 2, 1, qr::kEccL};
    return header;
}

// Rewrites the trailing check so that a hand-edited packet passes the CRC.
void reseal(Bytes& packet) {
    // The CRC covers everything before the last 4 bytes and is stored little-endian in them.
    std::size_t checked = packet.size() - 4;
    byte_order::store_le(packet.data() + checked, crc32c(ByteView(packet).first(checked)), 4);
}

std::string error_text(const Result<PacketOutcome>& outcome) {
    // Maps success to a fixed text, so one EXPECT_EQ can compare either outcome against an
    // expected message.
    return outcome ? std::string("(no error)") : outcome.error().message();
}

TEST(LightPacket, HeaderRoundTripsAndHasTheFixedLayout) {
    LightHeader header = sample_header();
    Bytes packet = build_header_packet(header);
    // 74 = 4 magic + 1 version + 1 type + 64-byte body + 4 CRC, which is why body fields below are
    // read at 6 + offset.
    ASSERT_EQ(packet.size(), 74u);
    EXPECT_EQ(std::string(packet.begin(), packet.begin() + 4), "GPF1");
    // Byte 5 is the packet type; a header is type 0.
    EXPECT_EQ(packet[4], 1);
    EXPECT_EQ(packet[5], 0);
    // totalLen little-endian at body offset 12, k at 20, blockLen at 24.
    EXPECT_EQ(byte_order::load_le(packet.data() + 6 + 12, 8), 1000u);
    EXPECT_EQ(byte_order::load_le(packet.data() + 6 + 20, 4), 4u);
    EXPECT_EQ(byte_order::load_le(packet.data() + 6 + 24, 2), 256u);
    EXPECT_EQ(packet[6 + 58], 10);  // version
    EXPECT_EQ(packet[6 + 60], 2);  // columns
    // Body offset 62 holds the first LightParams field, 12 here, little-endian.
    EXPECT_EQ(byte_order::load_le(packet.data() + 6 + 62, 2), 12u);

    auto parsed = parse_packet(packet);
    ASSERT_TRUE(parsed) << parsed.error().message();
    ASSERT_TRUE(std::holds_alternative<LightHeader>(*parsed));
    EXPECT_EQ(std::get<LightHeader>(*parsed), header);
}

TEST(LightPacket, SymbolRoundTrips) {
    Bytes symbol = {1, 2, 3, 4, 5, 6, 7, 8};
    Bytes packet = build_symbol_packet(3, 0x012345, symbol);
    // 14 bytes of framing: magic, version and type (6), a 4-byte symbol id, and the 4-byte CRC.
    ASSERT_EQ(packet.size(), symbol.size() + 14);
    auto parsed = parse_packet(packet);
    ASSERT_TRUE(parsed);
    const auto& got = std::get<SymbolPacket>(*parsed);
    EXPECT_EQ(got.sbn(), 3);
    EXPECT_EQ(got.esi(), 0x012345u);
    // The id packs sbn into the top byte and the 24-bit esi below it: 3 << 24 | 0x012345 =
    // 0x03012345.
    EXPECT_EQ(got.id_value(), 0x03012345u);
    EXPECT_EQ(Bytes(got.symbol.begin(), got.symbol.end()), symbol);
}

TEST(LightPacket, FramingChecksComeInOrder) {
    struct Case {
        const char* name;
        Bytes packet;
        const char* error;  // nullptr: damaged
    };
    Bytes good = build_symbol_packet(0, 0, Bytes(16, 0xAB));
    Bytes bad_magic = good;
    bad_magic[0] = 'X';  // also breaks the CRC: magic is checked first
    Bytes bad_version = good;
    bad_version[4] = 2;
    Bytes bad_crc = good;
    // Byte 20 lies inside the symbol, past every field checked before the CRC, so only the CRC
    // catches it.
    bad_crc[20] ^= 0x01;
    Bytes short_symbol = build_packet(PacketType::Symbol, Bytes{});  // 10 bytes, CRC right
    Bytes header_empty = build_packet(PacketType::Header, Bytes{});
    Bytes header_65 = build_packet(PacketType::Header, Bytes(65, 0));
    // A 64-byte body would fit a header, so only the unknown type 2 is wrong.
    Bytes other_type = build_packet(std::uint8_t{2}, Bytes(64, 0));
    // Three body bytes are one short of the 4-byte id, so this is refused like the empty body.
    Bytes short_symbol_13 = build_packet(PacketType::Symbol, Bytes(3, 0));
    const Case cases[] = {
        {"nine bytes", Bytes{'G', 'P', 'F', '1', 1, 1, 0, 0, 0}, "invalid fountain packet: truncated"},
        {"empty", Bytes{}, "invalid fountain packet: truncated"},
        {"magic", bad_magic, "invalid fountain packet: magic"},
        {"version", bad_version, "invalid fountain packet: version"},
        {"crc", bad_crc, nullptr},
        {"short symbol", short_symbol, "invalid fountain packet: short symbol"},
        {"short symbol 13", short_symbol_13, "invalid fountain packet: short symbol"},
        {"header size 0", header_empty, "invalid fountain packet: header size"},
        {"header size 65", header_65, "invalid fountain packet: header size"},
        {"packet type", other_type, "invalid fountain packet: packet type"},
    };
    // A CRC failure is a successful Result holding DamagedPacket; every other case must fail with
    // exactly its message.
    for (const auto& c : cases) {
        auto outcome = parse_packet(c.packet);
        if (c.error == nullptr) {
            ASSERT_TRUE(outcome) << c.name;
            EXPECT_TRUE(std::holds_alternative<DamagedPacket>(*outcome)) << c.name;
        } else {
            EXPECT_EQ(error_text(outcome), c.error) << c.name;
        }
    }
    // A 14-byte symbol packet is the shortest accepted: an empty symbol.
    auto empty_symbol = parse_packet(build_symbol_packet(0, 0, Bytes{}));
    ASSERT_TRUE(empty_symbol);
    EXPECT_TRUE(std::get<SymbolPacket>(*empty_symbol).symbol.empty());
}

TEST(LightPacket, EverySingleBitFlipIsCaught) {
    for (const Bytes& original : {build_header_packet(sample_header()), build_symbol_packet(1, 77, Bytes(40, 0x5A))}) {
        for (std::size_t bit = 0; bit < original.size() * 8; ++bit) {
            Bytes flipped = original;
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            auto outcome = parse_packet(flipped);
            // Only the magic and version bytes are checked before the CRC. A flip in the type
            // byte, the body or the CRC itself therefore surfaces as DamagedPacket.
            if (bit / 8 < 4) {
                EXPECT_EQ(error_text(outcome), "invalid fountain packet: magic") << bit;
            } else if (bit / 8 == 4) {
                EXPECT_EQ(error_text(outcome), "invalid fountain packet: version") << bit;
            } else {
                ASSERT_TRUE(outcome) << bit;
                EXPECT_TRUE(std::holds_alternative<DamagedPacket>(*outcome)) << bit;
            }
        }
    }
}

TEST(LightPacket, HeaderChecks) {
    struct Case {
        const char* name;
        void (*edit)(LightHeader&);
        const char* error;
    };
    // Every size inconsistency, including one inside the OTI, reports this same message.
    const char* hostile = "hostile fountain parameters (totalLen vs k×blockLen)";
    // With total 1000 and block 256, k must be exactly ceil(1000 / 256) = 4, so both 5 and 3 fail.
    // The OTI cases change Z (oti[8]) to 0, F to 1001 and T to 264, each disagreeing with the
    // plain fields.
    const Case cases[] = {
        {"k one too many", [](LightHeader& h) { h.k += 1; }, hostile},
        {"k one too few", [](LightHeader& h) { h.k -= 1; }, hostile},
        {"zero length", [](LightHeader& h) { h.total_len = 0; }, hostile},
        {"zero k", [](LightHeader& h) { h.k = 0; }, hostile},
        {"zero block", [](LightHeader& h) { h.block_len = 0; }, hostile},
        {"zero blocks in OTI", [](LightHeader& h) { h.oti[8] = 0; }, hostile},
        {"OTI length differs", [](LightHeader& h) { h.oti[4] ^= 1; }, hostile},
        {"OTI symbol size differs", [](LightHeader& h) { h.oti[7] = 8; }, hostile},
        {"huge length", [](LightHeader& h) { h.total_len = ~std::uint64_t{0}; }, hostile},
        {"ecc 4 before sizes",
         [](LightHeader& h) {
             // Level 4 is out of range. Zeroing k as well shows the level is checked first:
             // otherwise the size error would be reported.
             h.params.level = 4;
             h.k = 0;
         },
         "qr: bad ecc"},
    };
    for (const auto& c : cases) {
        LightHeader header = sample_header();
        c.edit(header);
        // build_header_packet writes a valid CRC, so each edit reaches the content checks instead
        // of coming back damaged.
        auto outcome = parse_packet(build_header_packet(header));
        EXPECT_EQ(error_text(outcome), c.error) << c.name;
    }
    // Reserved byte, N, Al, version, grid and rate are taken as they are.
    LightHeader loose = sample_header();
    loose.oti[5] = 9;
    // oti[10] is the low byte of N and oti[11] is Al, so N and Al both become 0.
    loose.oti[10] = 0;
    loose.oti[11] = 0;
    loose.params = LightParams{0, 0, 0, 0, qr::kEccH};
    auto outcome = parse_packet(build_header_packet(loose));
    ASSERT_TRUE(outcome) << outcome.error().message();
    // Equality after parsing shows these bytes are carried over unchanged, not normalised.
    EXPECT_EQ(std::get<LightHeader>(*outcome), loose);
}

TEST(LightPacket, CheckedFieldsSurviveReseal) {
    // A header whose k was edited after building still fails on content, not
    // on the CRC, once the check is rewritten.
    Bytes packet = build_header_packet(sample_header());
    // Body offset 20 is k's low byte, so k becomes 5 while total and block stay 1000 and 256.
    packet[6 + 20] += 1;
    EXPECT_TRUE(std::holds_alternative<DamagedPacket>(*parse_packet(packet)));
    reseal(packet);
    EXPECT_EQ(error_text(parse_packet(packet)), "hostile fountain parameters (totalLen vs k×blockLen)");
}

TEST(LightPacket, RecognisesLightPacketsByMagic) {
    // Only the four-byte "GPF1" prefix is looked at. Trailing bytes need no valid version or CRC,
    // while a shorter or different prefix fails.
    EXPECT_TRUE(looks_like_light_packet(as_bytes("GPF1")));
    EXPECT_TRUE(looks_like_light_packet(as_bytes("GPF1 anything")));
    EXPECT_FALSE(looks_like_light_packet(as_bytes("GPF")));
    EXPECT_FALSE(looks_like_light_packet(as_bytes("GPTK1|ticket")));
}

}  // namespace
}  // namespace glint::codes
