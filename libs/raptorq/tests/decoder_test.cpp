// What the decoder accepts, refuses and holds.
#include <gtest/gtest.h>

#include "raptorq/raptorq.hpp"
#include "test_util.hpp"

namespace raptorq {
namespace {

using Accept = Decoder::Accept;

Oti three_blocks_of_40() {
    Oti oti;
    oti.transfer_length = 3 * 40 * 64;
    oti.symbol_size = 64;
    oti.source_blocks = 3;
    oti.sub_blocks = 1;
    oti.alignment = 8;
    return oti;
}

struct Fixture {
    Oti oti = three_blocks_of_40();
    std::vector<std::uint8_t> payload = testing::random_bytes(oti.transfer_length, 3);
    Encoder enc{payload, oti};
    Decoder dec{oti};
};

TEST(Decoder, RefusesSymbolsItCannotPlaceWithoutChangingState) {
    Fixture f;
    ASSERT_EQ(f.dec.block_count(), 3u);
    const auto good = f.enc.symbol(0, 0);
    std::vector<std::uint8_t> shorter(good.begin(), good.end() - 1), longer = good;
    longer.push_back(0);
    EXPECT_EQ(f.dec.add_symbol(3, 0, good), Accept::Rejected);
    EXPECT_EQ(f.dec.add_symbol(255, 0, good), Accept::Rejected);
    EXPECT_EQ(f.dec.add_symbol(0, kMaxEsi + 1, good), Accept::Rejected);
    EXPECT_EQ(f.dec.add_symbol(0, 0xFFFFFFFFu, good), Accept::Rejected);
    EXPECT_EQ(f.dec.add_symbol(0, 0, shorter), Accept::Rejected);
    EXPECT_EQ(f.dec.add_symbol(0, 0, longer), Accept::Rejected);
    EXPECT_EQ(f.dec.add_symbol(0, 0, {}), Accept::Rejected);
    EXPECT_EQ(f.dec.symbols_held(), 0u);
    EXPECT_EQ(f.dec.add_symbol(0, 0, good), Accept::Accepted);
    EXPECT_EQ(f.dec.symbols_held(), 1u);
}

TEST(Decoder, IgnoresRepeatsAndSymbolsOfDecodedBlocks) {
    Fixture f;
    EXPECT_EQ(f.dec.add_symbol(1, 5, f.enc.symbol(1, 5)), Accept::Accepted);
    EXPECT_EQ(f.dec.add_symbol(1, 5, f.enc.symbol(1, 5)), Accept::Duplicate);
    EXPECT_EQ(f.dec.symbols_held(), 1u);
    for (std::uint32_t e = 100; !f.dec.block_decoded(1); ++e) ASSERT_EQ(f.dec.add_symbol(1, e, f.enc.symbol(1, e)), Accept::Accepted);
    EXPECT_FALSE(f.dec.is_complete());
    EXPECT_EQ(f.dec.symbols_held(), 0u);  // a decoded block holds no symbols
    EXPECT_EQ(f.dec.add_symbol(1, 0, f.enc.symbol(1, 0)), Accept::Duplicate);
    EXPECT_FALSE(f.dec.take_object().has_value());
}

TEST(Decoder, CompletesOnlyWhenEveryBlockIsDecoded) {
    Fixture f;
    for (std::uint8_t b : {2, 0, 1}) {
        EXPECT_FALSE(f.dec.is_complete());
        for (std::uint32_t e = 0; e < f.enc.source_symbols(b); ++e) f.dec.add_symbol(b, e, f.enc.symbol(b, e));
        EXPECT_TRUE(f.dec.block_decoded(b));
    }
    EXPECT_TRUE(f.dec.is_complete());
    EXPECT_EQ(f.dec.take_object().value(), f.payload);
    EXPECT_FALSE(f.dec.take_object().has_value());  // moved out once
}

TEST(Decoder, HoldsNoMoreThanASmallOverheadPerBlock) {
    Fixture f;
    // The same symbol under many ids: the rows are consistent but the block
    // can never be solved from copies of one symbol's data... it can still
    // be rank-sufficient, so use ids whose rows repeat: none exist, so feed
    // garbage of the right size for ids 0.. and check the count stays bounded.
    std::vector<std::uint8_t> junk(f.oti.symbol_size, 0xA5);
    std::size_t accepted = 0;
    for (std::uint32_t e = 0; e < 1000; ++e)
        if (f.dec.add_symbol(0, e, junk) == Accept::Accepted) ++accepted;
    // The block solves (to wrong data) once it has enough rows; either way it
    // never holds far more than K symbols.
    EXPECT_LE(accepted, f.enc.source_symbols(0) + 40);
    EXPECT_LE(f.dec.symbols_held(), f.enc.source_symbols(0) + 40u);
}

TEST(Decoder, CreatedFromOtiBytesAlone) {
    Fixture f;
    auto dec = Decoder::create(f.oti.serialize()).value();
    EXPECT_EQ(dec.oti(), f.oti);
    EXPECT_EQ(dec.block_count(), 3u);
    for (std::uint8_t b = 0; b < 3; ++b) EXPECT_EQ(dec.source_symbols(b), 40u);
    EXPECT_FALSE(Decoder::create(std::vector<std::uint8_t>(11, 1)).has_value());
}

}  // namespace
}  // namespace raptorq
