// What the decoder accepts, refuses and holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "block_params.hpp"
#include "plan.hpp"
#include "raptorq/raptorq.hpp"
#include "test_util.hpp"

namespace raptorq {
namespace {

using Accept = Decoder::Accept;

// Three source blocks with no padding byte to spread: CreatedFromOtiBytesAlone relies on each of
// the three blocks getting 40 source symbols of 64 bytes.
Oti three_blocks_of_40() {
    Oti oti;
    oti.transfer_length = 3 * 40 * 64;
    oti.symbol_size = 64;
    oti.source_blocks = 3;
    oti.sub_blocks = 1;
    oti.alignment = 8;
    return oti;
}

// Members are initialised in declaration order, so `oti` is set before `payload`, `enc` and `dec`
// read it; moving `oti` below them would hand them an unset OTI. The fixed seed 3 makes the
// payload the same on every run.
struct Fixture {
    Oti oti = three_blocks_of_40();
    std::vector<std::uint8_t> payload = testing::random_bytes(oti.transfer_length, 3);
    Encoder enc{payload, oti};
    Decoder dec{oti};
};

// The refused calls cover block 3 (one past the last of three), block 255, an ESI just above
// kMaxEsi, the largest ESI, and data one byte short, one byte long or empty. `symbols_held`
// staying 0 shows that none of them left a trace. The same good symbol is then accepted.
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

// Repeating ESI 5 reports Duplicate and leaves the count at 1. Repair ESIs from 100 on are then
// fed until block 1 decodes. After that even ESI 0, never sent before, counts as a duplicate.
// There is no object yet while blocks 0 and 2 are undecoded.
TEST(Decoder, IgnoresRepeatsAndSymbolsOfDecodedBlocks) {
    Fixture f;
    EXPECT_EQ(f.dec.add_symbol(1, 5, f.enc.symbol(1, 5)), Accept::Accepted);
    EXPECT_EQ(f.dec.add_symbol(1, 5, f.enc.symbol(1, 5)), Accept::Duplicate);
    EXPECT_EQ(f.dec.symbols_held(), 1u);
    for (std::uint32_t e = 100; !f.dec.block_decoded(1); ++e)
        ASSERT_EQ(f.dec.add_symbol(1, e, f.enc.symbol(1, e)), Accept::Accepted);
    EXPECT_FALSE(f.dec.is_complete());
    EXPECT_EQ(f.dec.symbols_held(), 0u);  // a decoded block holds no symbols
    EXPECT_EQ(f.dec.add_symbol(1, 0, f.enc.symbol(1, 0)), Accept::Duplicate);
    EXPECT_FALSE(f.dec.take_object().has_value());
}

// Blocks are fed out of order (2, 0, 1), each with exactly its source symbols. Each one decodes on
// its own, and only the last makes the object complete.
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

// The same junk bytes go under ESIs 0 to 999. Counting the Accepted answers bounds what the
// decoder took at K plus 40, however many symbols arrive.
TEST(Decoder, HoldsNoMoreThanASmallOverheadPerBlock) {
    Fixture f;
    // Junk of the right size under a thousand ids: the block solves (to wrong
    // data, which only a digest can catch) once it has enough rows, and it
    // never holds more than K plus a small overhead.
    std::vector<std::uint8_t> junk(f.oti.symbol_size, 0xA5);
    std::size_t accepted = 0;
    for (std::uint32_t e = 0; e < 1000; ++e)
        if (f.dec.add_symbol(0, e, junk) == Accept::Accepted) ++accepted;
    EXPECT_LE(accepted, f.enc.source_symbols(0) + 40);
    EXPECT_LE(f.dec.symbols_held(), f.enc.source_symbols(0) + 40u);
}

// K = 20 symbols of 32 bytes in one block. The ESIs are drawn from 0 to 59, so source and repair
// rows mix.
TEST(Decoder, KeepsCollectingAfterASolveLacksRank) {
    // About 1 in 100 sets of exactly K symbols does not determine the block.
    // Find one, give it to the decoder, then add symbols until it decodes.
    Oti oti;
    oti.transfer_length = 20 * 32;
    oti.symbol_size = 32;
    oti.source_blocks = 1;
    oti.sub_blocks = 1;
    oti.alignment = 4;
    const auto payload = testing::random_bytes(oti.transfer_length, 11);
    Encoder enc(payload, oti);
    const detail::BlockParams bp = detail::block_params(20);
    std::mt19937 rng(5);
    std::vector<std::uint32_t> esis;
    for (int tries = 0; tries < 5000; ++tries) {
        esis.clear();
        std::vector<std::uint32_t> isis;
        // The padding ids from K up to K' join every candidate set, standing in for rows the
        // decoder knows without being sent any.
        for (std::uint32_t x = bp.k; x < bp.k_prime; ++x) isis.push_back(x);
        // Draws that repeat an ESI are skipped, so the 20 ids stay distinct.
        while (esis.size() < 20) {
            const std::uint32_t e = rng() % 60;
            if (std::find(esis.begin(), esis.end(), e) != esis.end()) continue;
            esis.push_back(e);
            isis.push_back(detail::isi_of(bp, e));
        }
        // make_plan fails only for a set that does not determine the block, and the break keeps
        // that set in `esis`. Every other try clears it, so after 5000 successful tries `esis` is
        // empty and the assertion below fails.
        if (!detail::make_plan(bp, isis)) break;
        esis.clear();
    }
    ASSERT_EQ(esis.size(), 20u) << "no rank-deficient set found";
    Decoder dec(oti);
    for (auto e : esis) ASSERT_EQ(dec.add_symbol(0, e, enc.symbol(0, e)), Accept::Accepted);
    EXPECT_FALSE(dec.is_complete());
    EXPECT_EQ(dec.symbols_held(), 20u);
    // Adds up to 40 repair symbols, ESIs 1000 to 1039, stopping as soon as the extra rank
    // completes the object.
    for (std::uint32_t e = 1000; !dec.is_complete() && e < 1040; ++e) dec.add_symbol(0, e, enc.symbol(0, e));
    ASSERT_TRUE(dec.is_complete());
    EXPECT_EQ(dec.take_object().value(), payload);
}

TEST(Decoder, CreatedFromOtiBytesAlone) {
    Fixture f;
    auto dec = Decoder::create(f.oti.serialize()).value();
    EXPECT_EQ(dec.oti(), f.oti);
    EXPECT_EQ(dec.block_count(), 3u);
    for (std::uint8_t b = 0; b < 3; ++b) EXPECT_EQ(dec.source_symbols(b), 40u);
    // Eleven bytes of ones must not parse as an OTI.
    EXPECT_FALSE(Decoder::create(std::vector<std::uint8_t>(11, 1)).has_value());
}

}  // namespace
}  // namespace raptorq
