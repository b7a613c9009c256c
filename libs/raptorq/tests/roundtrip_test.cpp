// Objects survive encoding and decoding with every kind of loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "raptorq/raptorq.hpp"
#include "test_util.hpp"

namespace raptorq {
namespace {

struct Symbol {
    std::uint8_t sbn;
    std::uint32_t esi;
};

enum class Loss { None, AllSourceLost, RandomMix, SourceThenRepair };

// Every symbol the receiver will be offered, in the order it is offered.
std::vector<Symbol> schedule(Encoder& enc, Loss loss, std::mt19937& rng) {
    std::vector<Symbol> out;
    for (std::size_t block = 0; block < enc.block_count(); ++block) {
        const auto b = static_cast<std::uint8_t>(block);  // 256 blocks would wrap an 8-bit counter
        const std::uint32_t k = enc.source_symbols(b);
        switch (loss) {
            case Loss::None:
                for (std::uint32_t e = 0; e < k; ++e) out.push_back({b, e});
                break;
            case Loss::AllSourceLost:
                for (std::uint32_t e = 0; e < k + 10; ++e) out.push_back({b, k + e});
                break;
            case Loss::RandomMix:
                for (std::uint32_t e = 0; e < 3 * k + 40; ++e)
                    if (rng() % 2) out.push_back({b, e});
                break;
            case Loss::SourceThenRepair:
                for (std::uint32_t e = 0; e < k; ++e)
                    if (rng() % 10 != 0) out.push_back({b, e});
                for (std::uint32_t e = 0; e < k / 5 + 10; ++e) out.push_back({b, k + 1000 + 3 * e});
                break;
        }
    }
    if (loss == Loss::RandomMix) std::shuffle(out.begin(), out.end(), rng);
    return out;
}

// Feeds the schedule until the decoder completes; returns the symbols used
// per block beyond K (the overhead needed).
std::vector<std::uint32_t> feed(Encoder& enc, Decoder& dec, const std::vector<Symbol>& symbols) {
    std::vector<std::uint32_t> used(enc.block_count(), 0);
    for (const auto& s : symbols) {
        if (dec.is_complete()) break;
        const auto r = dec.add_symbol(s.sbn, s.esi, enc.symbol(s.sbn, s.esi));
        EXPECT_NE(r, Decoder::Accept::Rejected);
        if (r == Decoder::Accept::Accepted) ++used[s.sbn];
    }
    for (std::size_t b = 0; b < enc.block_count(); ++b) {
        used[b] -= std::min(used[b], enc.source_symbols(static_cast<std::uint8_t>(b)));
    }
    return used;
}

void round_trip(const Oti& oti, Loss loss, std::uint32_t seed) {
    SCOPED_TRACE("F=" + std::to_string(oti.transfer_length) + " T=" + std::to_string(oti.symbol_size) +
                 " Z=" + std::to_string(oti.source_blocks) + " N=" + std::to_string(oti.sub_blocks) +
                 " loss=" + std::to_string(static_cast<int>(loss)));
    const auto payload = testing::random_bytes(oti.transfer_length, seed);
    Encoder enc(payload, oti);
    auto dec = Decoder::create(oti.serialize()).value();
    std::mt19937 rng(seed);
    const auto overhead = feed(enc, dec, schedule(enc, loss, rng));
    ASSERT_TRUE(dec.is_complete());
    for (auto o : overhead) EXPECT_LE(o, 3u);  // needing more is a ~1e-7 event
    EXPECT_EQ(dec.take_object().value(), payload);
}

Oti glint_oti(std::uint64_t f, std::uint16_t t) {
    const bool small = t < 64;
    return make_oti(f, t, small ? 1 : 8, small ? 1 : 8, 10485760).value();
}

TEST(RoundTrip, SingleBlocksOfManySizes) {
    std::uint32_t seed = 1;
    for (std::uint32_t k : {1u, 2u, 3u, 9u, 10u, 11u, 17u, 40u, 101u, 255u, 600u, 1500u}) {
        for (Loss loss : {Loss::None, Loss::AllSourceLost, Loss::RandomMix, Loss::SourceThenRepair}) {
            // A short last symbol checks the zero padding of the object.
            round_trip(glint_oti(std::uint64_t{k} * 64 - 5 * (k > 1), 64), loss, seed++);
        }
    }
}

TEST(RoundTrip, LargerBlockFromRepairSymbolsOnly) { round_trip(glint_oti(3000 * 32, 32), Loss::AllSourceLost, 99); }

TEST(RoundTrip, SeveralBlocksInterleaved) {
    // A small working memory, with sub-symbols as large as symbols, forces
    // several source blocks.
    const Oti oti = make_oti(700 * 48 + 7, 48, 1, 48, 4096).value();
    ASSERT_GT(oti.source_blocks, 3);
    for (Loss loss : {Loss::None, Loss::AllSourceLost, Loss::RandomMix, Loss::SourceThenRepair})
        round_trip(oti, loss, 7 + static_cast<int>(loss));
}

TEST(RoundTrip, SubBlockedObjects) {
    // Working memory below a block of whole symbols splits symbols into sub-blocks.
    const Oti two = make_oti(500 * 256, 256, 8, 8, 64 * 1024).value();
    ASSERT_EQ(two.sub_blocks, 2);
    const Oti many = make_oti(300 * 1256 - 3, 1256, 8, 8, 64 * 1024).value();
    ASSERT_GT(many.sub_blocks, 2);
    ASSERT_NE((many.symbol_size / many.alignment) % many.sub_blocks, 0);  // unequal sub-symbol sizes
    const Oti blocks_and_subs = make_oti(3000 * 64 + 11, 64, 1, 32, 16 * 1024).value();
    ASSERT_GT(blocks_and_subs.source_blocks, 1);
    ASSERT_GT(blocks_and_subs.sub_blocks, 1);
    for (const Oti& oti : {two, many, blocks_and_subs})
        for (Loss loss : {Loss::AllSourceLost, Loss::RandomMix, Loss::SourceThenRepair}) round_trip(oti, loss, 21);
}

TEST(SubBlocks, SourceSymbolsInterleaveTheSubBlocks) {
    // T = 20 bytes in units of Al = 4: five units over N = 2 sub-blocks gives
    // sub-symbols of 12 and 8 bytes. Symbol m joins bytes m*12.. of the first
    // sub-block (K*12 bytes) and bytes m*8.. of the second.
    Oti oti;
    oti.transfer_length = 7 * 20 - 6;
    oti.symbol_size = 20;
    oti.source_blocks = 1;
    oti.sub_blocks = 2;
    oti.alignment = 4;
    ASSERT_TRUE(validate_oti(oti).has_value());
    std::vector<std::uint8_t> object(oti.transfer_length);
    for (std::size_t i = 0; i < object.size(); ++i) object[i] = static_cast<std::uint8_t>(i + 1);
    Encoder enc(object, oti);
    ASSERT_EQ(enc.source_symbols(0), 7u);
    for (std::uint32_t m = 0; m < 7; ++m) {
        std::vector<std::uint8_t> want;
        want.reserve(12 + 8);
        for (std::size_t i = 0; i < 12; ++i) want.push_back(object[m * 12 + i]);
        for (std::size_t i = 0; i < 8; ++i) {
            const std::size_t at = 7 * 12 + m * 8 + i;
            want.push_back(at < object.size() ? object[at] : 0);
        }
        EXPECT_EQ(enc.symbol(0, m), want) << m;
    }
    auto dec = Decoder::create(oti.serialize()).value();
    for (std::uint32_t e = 7; e < 30 && !dec.is_complete(); ++e) dec.add_symbol(0, e, enc.symbol(0, e));
    EXPECT_EQ(dec.take_object().value(), object);
}

TEST(RoundTrip, RepairSymbolsAtTheTopOfTheEsiRange) {
    const Oti oti = glint_oti(50 * 64, 64);
    const auto payload = testing::random_bytes(oti.transfer_length, 5);
    Encoder enc(payload, oti);
    auto dec = Decoder::create(oti.serialize()).value();
    for (std::uint32_t e = kMaxEsi; !dec.is_complete() && e > kMaxEsi - 60; --e)
        ASSERT_NE(dec.add_symbol(0, e, enc.symbol(0, e)), Decoder::Accept::Rejected);
    ASSERT_TRUE(dec.is_complete());
    EXPECT_EQ(dec.take_object().value(), payload);
}

}  // namespace
}  // namespace raptorq
