#include "codes/packet_sequence.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace glint::codes {
namespace {

// Walks frames slot by slot, the way a screen shows them, and counts the
// frames until `source` data slots have gone by.
std::uint64_t frames_by_walking(std::uint64_t source, std::uint32_t n, std::uint32_t h) {
    std::uint64_t shown = 0, frame = 0;
    while (shown < source) {
        shown += (frame % h == 0) ? n - 1 : n;
        ++frame;
    }
    return frame;
}

TEST(PacketSequence, FrameStartsForTheTenPacketExample) {
    // S = 10, n = 4, h = 8: frame 0 holds the header and packets 0..2,
    // frame 1 packets 3..6, frame 2 packets 7..10.
    EXPECT_EQ(first_packet_of_frame(0, 4, 8), 0u);
    EXPECT_EQ(first_packet_of_frame(1, 4, 8), 3u);
    EXPECT_EQ(first_packet_of_frame(2, 4, 8), 7u);
    EXPECT_EQ(first_packet_of_frame(8, 4, 8), 31u);
    EXPECT_EQ(first_packet_of_frame(9, 4, 8), 34u);  // frame 8 lost a slot to the header
    EXPECT_EQ(first_pass_frames(10, 4, 8), 3u);
}

TEST(PacketSequence, FirstPassAgreesWithWalkingTheFrames) {
    for (std::uint32_t n : {1u, 2u, 3u, 4u, 6u, 12u}) {
        for (std::uint32_t h : {1u, 2u, 8u}) {
            if (n == 1 && h == 1) continue;
            for (std::uint64_t s : {1u, 2u, 3u, 7u, 10u, 11u, 12u, 100u, 1001u, 26715u}) {
                EXPECT_EQ(first_pass_frames(s, n, h), frames_by_walking(s, n, h)) << s << " " << n << " " << h;
            }
        }
    }
    // One code per frame with a header every 8: m − ceil(m / 8) ≥ S.
    EXPECT_EQ(first_pass_frames(10, 1, 8), 12u);
    EXPECT_EQ(first_pass_frames(1, 1, 8), 2u);
    EXPECT_EQ(first_pass_frames(1, 4, 8), 1u);
    EXPECT_EQ(first_pass_frames(5, 1, 1), 0u);
}

TEST(PacketSequence, FrameStartsFollowTheSlots) {
    for (std::uint32_t n : {1u, 4u, 12u}) {
        for (std::uint32_t h : {1u, 8u}) {
            std::uint64_t next = 0;
            for (std::uint64_t frame = 0; frame < 40; ++frame) {
                EXPECT_EQ(first_packet_of_frame(frame, n, h), next) << frame;
                next += (frame % h == 0) ? n - 1 : n;
            }
        }
    }
    // A far frame index does not overflow into nonsense: it stays a number
    // in the repair sequence.
    EXPECT_NO_FATAL_FAILURE(first_packet_of_frame(~std::uint64_t{0}, 12, 8));
}

TEST(PacketSequence, SourceIdsRunThroughTheBlocksInOrder) {
    const std::vector<std::uint32_t> blocks = {3, 3, 2};
    const SymbolId expected[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}};
    for (std::uint64_t i = 0; i < 8; ++i) EXPECT_EQ(source_symbol_id(i, blocks), expected[i]) << i;
}

TEST(PacketSequence, RepairIdsTakeTurnsAndWrapInsideTheEsiSpace) {
    const std::vector<std::uint32_t> blocks = {5, 4};
    struct Case {
        std::uint64_t ordinal;
        SymbolId id;
    };
    const std::uint64_t space = std::uint64_t{1} << 24;
    const Case cases[] = {
        {0, {0, 5}},
        {1, {1, 4}},
        {2, {0, 6}},
        {3, {1, 5}},
        // Block 0 has 2^24 − 5 repair ESIs; the next one starts over at K_b.
        {2 * (space - 5 - 1), {0, static_cast<std::uint32_t>(space - 1)}},
        {2 * (space - 5), {0, 5}},
        {2 * (space - 4 - 1) + 1, {1, static_cast<std::uint32_t>(space - 1)}},
        {2 * (space - 4) + 1, {1, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(repair_symbol_id(c.ordinal, blocks), c.id) << c.ordinal;
}

}  // namespace
}  // namespace glint::codes
