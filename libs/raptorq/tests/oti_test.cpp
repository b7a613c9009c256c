// Object parameters: deriving, writing and reading the 12 OTI bytes, and the
// payload id.
#include <gtest/gtest.h>

#include "raptorq/raptorq.hpp"

namespace raptorq {
namespace {

// Working-memory size passed as ws to make_oti in these tests; the "WS too small" case below shows
// that a much smaller value is refused.
constexpr std::uint64_t kWs = 10485760;

// Symbols under 64 bytes get alignment and sub-symbol size 1, others 8. value() throws if make_oti
// refuses the parameters.
Oti glint_oti(std::uint64_t f, std::uint16_t t) {
    const bool small = t < 64;
    return make_oti(f, t, small ? 1 : 8, small ? 1 : 8, kWs).value();
}

TEST(Oti, SerialisesBigEndianWithAReservedZero) {
    Oti o;
    o.transfer_length = 0x123456789Aull;
    o.symbol_size = 0xBCDE;
    o.source_blocks = 0x0F;
    o.sub_blocks = 0x1122;
    o.alignment = 0x33;
    // Bytes 0 to 4 hold F big-endian (0x123456789A), byte 5 is the reserved zero, bytes 6 and 7
    // hold T, byte 8 holds Z, bytes 9 and 10 hold N, and byte 11 holds Al.
    const std::array<std::uint8_t, 12> want = {0x12, 0x34, 0x56, 0x78, 0x9A, 0x00, 0xBC, 0xDE, 0x0F, 0x11, 0x22, 0x33};
    EXPECT_EQ(o.serialize(), want);
}

TEST(Oti, ParsesWhatItWrites) {
    for (auto [f, t] : {std::pair<std::uint64_t, std::uint16_t>{1, 256},
                        {200000, 1256},
                        {33554432, 1256},
                        {33554432, 256},
                        {100, 16},
                        {900000000000ull, 65528}}) {
        // The same parameter choice as glint_oti. The last case, F = 900000000000 with 65528-byte
        // symbols, checks that large values survive the 12 bytes.
        const Oti o = make_oti(f, t, t < 64 ? 1 : 8, t < 64 ? 1 : 8, kWs).value();
        const auto bytes = o.serialize();
        EXPECT_EQ(parse_oti(bytes).value(), o) << f << " " << t;
    }
}

TEST(Oti, DerivesBlocksAndSubBlocksAsTheRfcPartitioningSays) {
    struct Case {
        std::uint64_t f;
        std::uint16_t t;
        unsigned z, n, al;
    };
    // Expected Z, N and Al for each F and T; only T = 40 falls below 64 and so gets Al = 1.
    for (Case c : {Case{1, 256, 1, 1, 8}, Case{10000, 256, 1, 1, 8}, Case{1000, 40, 1, 1, 1},
                   Case{33554432, 1256, 1, 4, 8}, Case{33554432, 256, 3, 2, 8}, Case{9072, 648, 1, 1, 8}}) {
        const Oti o = glint_oti(c.f, c.t);
        EXPECT_EQ(o.transfer_length, c.f);
        EXPECT_EQ(o.symbol_size, c.t);
        EXPECT_EQ(o.source_blocks, c.z) << c.f << " " << c.t;
        EXPECT_EQ(o.sub_blocks, c.n) << c.f << " " << c.t;
        EXPECT_EQ(o.alignment, c.al);
    }
}

TEST(Oti, MakeRefusesParametersWithoutAPartition) {
    using K = Error::Kind;
    struct Case {
        const char* what;
        std::uint64_t f;
        std::uint16_t t;
        std::uint8_t al;
        std::uint32_t ss;
        std::uint64_t ws;
        K kind;
    };
    // Worked triggers: T = 250 leaves 2 over a multiple of Al = 8, and T = 32 is below SS * Al =
    // 64. Also, 2^32 bytes in 16-byte symbols needs more blocks than the one-byte Z field holds.
    for (Case c :
         {Case{"empty", 0, 256, 8, 8, kWs, K::EmptyObject},
          Case{"too long", 946270874881ull, 65528, 8, 8, kWs, K::TransferLengthTooLarge},
          Case{"T not multiple of Al", 1000, 250, 8, 8, kWs, K::BadSymbolSize},
          Case{"zero T", 1000, 0, 8, 8, kWs, K::BadSymbolSize}, Case{"zero Al", 1000, 256, 0, 8, kWs, K::BadSymbolSize},
          Case{"zero SS", 1000, 256, 8, 0, kWs, K::ZeroSubSymbolSize},
          Case{"T below SS*Al", 1000, 32, 8, 8, kWs, K::SymbolSizeBelowSubSymbol},
          Case{"WS too small", 1000, 256, 8, 8, 100, K::WorkingMemoryTooSmall},
          Case{"over 255 blocks", 1ull << 32, 16, 1, 1, kWs, K::TooManySourceBlocks}}) {
        const auto made = make_oti(c.f, c.t, c.al, c.ss, c.ws);
        ASSERT_FALSE(made.has_value()) << c.what;
        EXPECT_EQ(made.error().kind(), c.kind) << c.what << ": " << made.error().message();
    }
}

TEST(Oti, ParseRefusesInconsistentBytes) {
    // Bytes of a valid OTI. Each case below changes one byte through with, which copies them first
    // so good stays intact.
    const auto good = glint_oti(100000, 256).serialize();
    ASSERT_TRUE(parse_oti(good).has_value());
    auto with = [&](std::size_t i, std::uint8_t v) {
        auto b = good;
        b[i] = v;
        return b;
    };
    using K = Error::Kind;
    struct Case {
        const char* what;
        std::array<std::uint8_t, 12> bytes;
        K kind;
    };
    // F = 0xFFFFFFFFFF, the largest value the 40-bit field can carry, with T = 65528.
    const std::array<std::uint8_t, 12> too_long = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xF8, 1, 0, 1, 8};
    // 2^24 symbols of 16 bytes in one block: blocks would exceed K'max.
    const std::array<std::uint8_t, 12> block_too_big = {0x00, 0x01, 0x00, 0x00, 0x00, 0, 0x00, 0x10, 1, 0, 1, 1};
    // 10 bytes in 16-byte symbols makes one symbol: two blocks cannot be filled.
    const std::array<std::uint8_t, 12> blocks_over_symbols = {0, 0, 0, 0, 10, 0, 0, 16, 2, 0, 1, 1};
    // Byte 8 is Z, byte 10 the low byte of N, byte 11 Al and byte 6 the high byte of T. T = 256 is
    // 01 00, so zeroing byte 6 gives T = 0, and Al = 6 leaves 256 % 6 = 4. With T/Al = 256/8 = 32,
    // N = 33 is refused.
    for (const Case& c :
         {Case{"Z = 0", with(8, 0), K::ZeroSourceBlocks}, Case{"Al = 0", with(11, 0), K::ZeroAlignment},
          Case{"T not multiple of Al", with(11, 6), K::SymbolSizeNotAligned},
          Case{"N = 0", with(10, 0), K::ZeroSubBlocks}, Case{"N above T/Al", with(10, 33), K::TooManySubBlocks},
          Case{"T = 0", with(6, 0), K::ZeroSymbolSize},
          Case{"F = 0", {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 8}, K::EmptyObject},
          Case{"F above the limit", too_long, K::TransferLengthTooLarge},
          Case{"block above K'max", block_too_big, K::BlocksTooLarge},
          Case{"more blocks than symbols", blocks_over_symbols, K::MoreBlocksThanSymbols}}) {
        auto b = c.bytes;
        // A mutation that happened to equal good would not test any refusal, so it fails outright.
        if (c.bytes == good) FAIL() << c.what;
        const auto parsed = parse_oti(b);
        ASSERT_FALSE(parsed.has_value()) << c.what;
        EXPECT_EQ(parsed.error().kind(), c.kind) << c.what << ": " << parsed.error().message();
    }
    // Eleven bytes are refused for their length alone.
    EXPECT_EQ(parse_oti(std::span(good).first(11)), std::unexpected(Error(K::WrongOtiLength)));
    EXPECT_TRUE(parse_oti(with(10, 32)).has_value());  // N = T/Al is still allowed
    // Decoder::create refuses the same bytes with the same error kind as parse_oti.
    EXPECT_EQ(Decoder::create(with(8, 0)), std::unexpected(Error(K::ZeroSourceBlocks)));
}

TEST(PayloadId, IsSbnThenA24BitBigEndianEsi) {
    const PayloadId id{0xAB, 0x123456};
    const std::array<std::uint8_t, 4> want = {0xAB, 0x12, 0x34, 0x56};
    EXPECT_EQ(id.serialize(), want);
    // Byte 0 is the SBN and bytes 1 to 3 the ESI, so the ESI is limited to 24 bits.
    const auto back = PayloadId::parse(std::span<const std::uint8_t, 4>(want));
    EXPECT_EQ(back.sbn, 0xAB);
    EXPECT_EQ(back.esi, 0x123456u);
    const std::array<std::uint8_t, 4> top = {0, 0xFF, 0xFF, 0xFF};
    // The largest 24-bit value, 0xFFFFFF, must parse to kMaxEsi.
    EXPECT_EQ(PayloadId::parse(std::span<const std::uint8_t, 4>(top)).esi, kMaxEsi);
}

}  // namespace
}  // namespace raptorq
