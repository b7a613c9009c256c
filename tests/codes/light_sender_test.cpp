/*
 * Tests LightSender's layout of a payload into packets and frames. There is one header packet plus
 * numbered symbol packets: source symbols of block 0 first, then repair symbols. Each frame's grid
 * slots are filled in packet order, with the header taking slot 0 every header_interval frames.
 * Further tests check the header's fields, creation errors, the QR codes built per frame, and that
 * copies of a sender produce the same packets on another thread.
 */
#include "glint/codes/light_sender.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "glint/base/hash.hpp"
#include "glint/codes/first_pass.hpp"
#include "glint/codes/light_packet.hpp"
#include "support/random_bytes.hpp"

namespace glint::codes {
namespace {

SymbolPacket symbol_of(const Bytes& packet) {
    auto parsed = parse_packet(packet);
    EXPECT_TRUE(parsed && std::holds_alternative<SymbolPacket>(*parsed));
    return std::get<SymbolPacket>(*parsed);
}

// Version 10 at level L carries T = 256.
constexpr LightParams kTwoByTwo{10, 10, 2, 2, qr::kEccL};

TEST(LightSender, TenPacketFrameLayout) {
    // 10 × 256 − 5 = 2555 bytes, and ceil(2555 / 256) = 10 source symbols.
    Bytes payload = random_bytes(10 * 256 - 5, 1);  // S = 10
    auto sender = LightSender::create(payload, kTwoByTwo, 8);
    ASSERT_TRUE(sender) << sender.error().message();
    ASSERT_EQ(sender->source_packet_count(), 10u);
    // Frame 0 holds the header and packets 0–2, frame 1 packets 3–6, and frame 2 packets 7–10, so
    // three frames cover all ten sources.
    EXPECT_EQ(sender->first_pass_frames(), 3u);
    // A receiver with only the header and the interval computes the same frame count.
    EXPECT_EQ(first_pass_frames_of(sender->header(), 8), 3u);

    auto frame0 = sender->frame_packets(0);
    ASSERT_EQ(frame0.size(), 4u);
    EXPECT_EQ(frame0[0], sender->header_packet());
    for (std::size_t slot = 1; slot < 4; ++slot) EXPECT_EQ(frame0[slot], sender->packet(slot - 1));
    auto frame1 = sender->frame_packets(1);
    for (std::size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(frame1[slot], sender->packet(3 + slot));
    auto frame2 = sender->frame_packets(2);
    for (std::size_t slot = 0; slot < 4; ++slot) EXPECT_EQ(frame2[slot], sender->packet(7 + slot));
    // Interval 8 puts the header back in slot 0 of frame 8.
    EXPECT_EQ(sender->frame_packets(8)[0], sender->header_packet());

    // Source packets are block 0, ESI 0..9; packet 10 is the first repair
    // symbol, ESI K = 10.
    for (std::uint64_t i = 0; i < 12; ++i) {
        SymbolPacket symbol = symbol_of(sender->packet(i));
        EXPECT_EQ(symbol.sbn(), 0);
        EXPECT_EQ(symbol.esi(), i);
        // Every symbol, repair ones included, is a full T = 256 bytes.
        EXPECT_EQ(symbol.symbol.size(), 256u);
    }
    // Packets are the same every time they are asked for.
    EXPECT_EQ(sender->packet(11), sender->packet(11));
}

TEST(LightSender, HeaderDescribesThePayload) {
    Bytes payload = random_bytes(5000, 2);
    auto sender = LightSender::create(payload, LightParams{12, 16, 2, 1, qr::kEccL}, 8);
    ASSERT_TRUE(sender);
    auto parsed = parse_packet(sender->header_packet());
    ASSERT_TRUE(parsed);
    const auto& header = std::get<LightHeader>(*parsed);
    EXPECT_EQ(header, sender->header());
    EXPECT_EQ(header.total_len, 5000u);
    EXPECT_EQ(header.block_len, 568);
    // The header records the symbol size the sender picked from the parameters; k follows from it.
    EXPECT_EQ(header.k, 9u);  // ceil(5000 / 568)
    EXPECT_EQ(header.digest, blake3(payload));
    EXPECT_EQ(header.params, (LightParams{12, 16, 2, 1, qr::kEccL}));
    EXPECT_EQ(header.oti_alignment(), 8);
    // The header packet is 74 bytes whatever the payload size.
    EXPECT_EQ(sender->header_packet().size(), 74u);
}

TEST(LightSender, OneBytePayload) {
    Bytes payload = {42};
    // A 1×1 grid gives one code per frame.
    auto sender = LightSender::create(payload, LightParams{10, 10, 1, 1, qr::kEccL}, 8);
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->source_packet_count(), 1u);
    // One code per frame: frame 0 is the header alone, frame 1 the symbol.
    EXPECT_EQ(sender->first_pass_frames(), 2u);
    auto multi = LightSender::create(payload, kTwoByTwo, 8);
    ASSERT_TRUE(multi);
    // With four slots, the header and the single symbol share frame 0.
    EXPECT_EQ(multi->first_pass_frames(), 1u);
    // A receiver that holds only the header counts the same frames.
    EXPECT_EQ(first_pass_frames_of(sender->header(), 8), 2u);
    EXPECT_EQ(first_pass_frames_of(multi->header(), 8), 1u);
}

TEST(LightSender, CreationErrors) {
    struct Case {
        const char* name;
        Bytes payload;
        LightParams params;
        std::uint32_t header_interval;
        const char* error;
    };
    const Case cases[] = {
        {"empty", {}, kTwoByTwo, 8, "invalid fountain packet: empty payload"},
        {"version 1", {1, 2, 3}, LightParams{10, 1, 1, 1, qr::kEccL}, 8, "qr: QR too small for a symbol"},
        {"version 41", {1, 2, 3}, LightParams{10, 41, 1, 1, qr::kEccL}, 8, "qr: version out of range"},
        {"bad level", {1, 2, 3}, LightParams{10, 10, 1, 1, 4}, 8, "qr: bad ecc"},
        // Version 2 at level M holds 26 bytes: the 74-byte header never fits.
        {"header too big",
         {1, 2, 3},
         LightParams{10, 2, 2, 2, qr::kEccM},
         8,
         "qr: header packet 74 exceeds QR capacity 26"},
        {"no data slot",
         {1, 2, 3},
         LightParams{10, 10, 1, 1, qr::kEccL},
         1,
         "invalid fountain packet: no room for symbols"},
    };
    for (const auto& c : cases) {
        auto sender = LightSender::create(c.payload, c.params, c.header_interval);
        ASSERT_FALSE(sender) << c.name;
        EXPECT_EQ(sender.error().message(), c.error) << c.name;
    }
    // A zero header interval is read as 1: a header in every frame.
    auto every_frame = LightSender::create(Bytes{1}, kTwoByTwo, 0);
    ASSERT_TRUE(every_frame);
    EXPECT_EQ(every_frame->header_interval(), 1u);
    // With interval 1 even frame 1 starts with the header.
    EXPECT_EQ(every_frame->frame_packets(1)[0], every_frame->header_packet());
}

TEST(LightSender, FrameCodesCarryTheFramePackets) {
    Bytes payload = random_bytes(3000, 3);
    auto sender = LightSender::create(payload, kTwoByTwo, 8);
    ASSERT_TRUE(sender);
    for (std::uint64_t frame : {0u, 1u, 5u}) {
        auto codes = sender->frame_codes(frame);
        ASSERT_TRUE(codes) << codes.error().message();
        EXPECT_EQ(codes->columns, 2);
        EXPECT_EQ(codes->rows, 2);
        ASSERT_EQ(codes->codes.size(), 4u);
        auto packets = sender->frame_packets(frame);
        for (std::size_t slot = 0; slot < 4; ++slot) {
            // Each slot's module matrix must equal an independent encoding of that frame's packet
            // at version 10, level L.
            auto expected = qr::encode_code(packets[slot], 10, qr::kEccL);
            ASSERT_TRUE(expected);
            EXPECT_EQ(codes->codes[slot].modules, expected->modules) << frame << " " << slot;
        }
    }
}

TEST(LightSender, CopiesShareOneSequenceAcrossThreads) {
    Bytes payload = random_bytes(20000, 4);
    auto sender = LightSender::create(payload, kTwoByTwo, 8);
    ASSERT_TRUE(sender);
    // This frame lies past the first pass, so its packets are repair symbols.
    std::uint64_t first_repair_frame = sender->first_pass_frames() + 1;
    std::vector<Bytes> on_this_thread = sender->frame_packets(first_repair_frame);
    LightSender copy = *sender;
    std::vector<Bytes> elsewhere;
    // The copy, used on another thread, must return the same bytes the original gave for that
    // frame.
    std::thread([&] { elsewhere = copy.frame_packets(first_repair_frame); }).join();
    EXPECT_EQ(elsewhere, on_this_thread);
}

}  // namespace
}  // namespace glint::codes
