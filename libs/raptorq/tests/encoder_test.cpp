// Encoder behaviour beyond the symbol values: blocks, bounds and threads.
#include <gtest/gtest.h>

#include <thread>

#include "raptorq/raptorq.hpp"
#include "test_util.hpp"

namespace raptorq {
namespace {

// A transfer length of 10 * 16 - 1 = 159 bytes gives Kt = ceil(159 / 16) = 10 symbols. The last
// symbol carries one padding byte. The larger blocks come first.
TEST(Encoder, BlocksFollowThePartition) {
    // Kt = 10 symbols over Z = 3 blocks: 4, 3, 3.
    Oti oti;
    oti.transfer_length = 10 * 16 - 1;
    oti.symbol_size = 16;
    oti.source_blocks = 3;
    oti.sub_blocks = 1;
    oti.alignment = 1;
    const auto payload = testing::random_bytes(oti.transfer_length, 1);
    Encoder enc(payload, oti);
    ASSERT_EQ(enc.block_count(), 3u);
    EXPECT_EQ(enc.source_symbols(0), 4u);
    EXPECT_EQ(enc.source_symbols(1), 3u);
    EXPECT_EQ(enc.source_symbols(2), 3u);
    // Source symbols are the object in order, the last one zero padded.
    std::vector<std::uint8_t> joined;
    for (std::uint8_t b = 0; b < 3; ++b)
        for (std::uint32_t e = 0; e < enc.source_symbols(b); ++e) {
            auto s = enc.symbol(b, e);
            joined.insert(joined.end(), s.begin(), s.end());
        }
    // Drops that single padding byte before comparing the joined symbols with the payload.
    EXPECT_EQ(joined.back(), 0);
    joined.pop_back();
    EXPECT_EQ(joined, payload);
}

// A 999-byte view against an OTI for 1000 bytes is a length mismatch. An output buffer of 63 bytes
// is smaller than the 64-byte symbol. Under this OTI block 1 is expected out of range, as is any
// ESI above kMaxEsi.
TEST(Encoder, RefusesInvalidArguments) {
    const auto payload = testing::random_bytes(1000, 2);
    const Oti oti = make_oti(1000, 64, 8, 8, 10485760).value();
    EXPECT_EQ(Encoder::create(std::span(payload).first(999), oti),
              std::unexpected(Error(Error::Kind::ObjectLengthMismatch)));
    Oti bad = oti;
    bad.source_blocks = 0;
    EXPECT_EQ(Encoder::create(payload, bad), std::unexpected(Error(Error::Kind::ZeroSourceBlocks)));
    auto enc = Encoder::create(payload, oti).value();
    std::vector<std::uint8_t> small(63);
    EXPECT_THROW(enc.symbol(0, 0, small), std::invalid_argument);
    EXPECT_THROW(enc.symbol(1, 0), std::out_of_range);
    EXPECT_THROW(enc.symbol(0, kMaxEsi + 1), std::out_of_range);
}

// Four blocks of 300 source symbols. While the worker prepares blocks in the order 2, 3, 1, 0, the
// main thread reads from every block. It reads the first and last source ESIs (0 and 299), the
// first repair ESIs (300 and 301) and a far one. Every symbol must match an encoder left alone,
// whether it was read before, during or after preparation.
TEST(Encoder, PreparingOnAnotherThreadGivesTheSameSymbols) {
    Oti oti;
    oti.transfer_length = 4 * 300 * 32;
    oti.symbol_size = 32;
    oti.source_blocks = 4;
    oti.sub_blocks = 1;
    oti.alignment = 1;
    const auto payload = testing::random_bytes(oti.transfer_length, 4);
    Encoder reference(payload, oti);
    Encoder enc(payload, oti);
    EXPECT_FALSE(enc.block_prepared(2));
    std::thread worker([&] {
        for (std::uint8_t b : {2, 3, 1, 0}) enc.prepare_block(b);
    });
    for (int round = 0; round < 3; ++round)
        for (std::uint8_t b = 0; b < 4; ++b)
            for (std::uint32_t e : {0u, 299u, 300u, 301u, 5000u}) EXPECT_EQ(enc.symbol(b, e), reference.symbol(b, e));
    worker.join();
    for (std::uint8_t b = 0; b < 4; ++b) EXPECT_TRUE(enc.block_prepared(b));
    // Preparing an already prepared block again must leave its symbols unchanged.
    enc.prepare_block(0);  // idempotent
    EXPECT_EQ(enc.symbol(0, 777), reference.symbol(0, 777));
}

}  // namespace
}  // namespace raptorq
