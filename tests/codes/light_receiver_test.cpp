/*
 * Tests LightReceiver end to end against LightSender. run_transfer shows a sender's frames to the
 * receiver through a simulated camera channel (drops, repeats, bit flips, reordering) until push
 * reports Complete. The other tests push chosen packets and check push's PushOutcome and the
 * counters, seen_count, progress and grid hints. The behaviour under test covers duplicates,
 * symbols held before a header arrives, a new header replacing a transfer, recovery from a digest
 * mismatch, and refusal of oversized or inconsistent headers and symbols.
 */
#include "glint/codes/light_receiver.hpp"

#include <gtest/gtest.h>
#include <raptorq/raptorq.hpp>

#include <algorithm>
#include <random>

#include "glint/base/hash.hpp"
#include "glint/codes/light_packet.hpp"
#include "glint/codes/light_sender.hpp"
#include "glint/codes/profiles.hpp"
#include "support/random_bytes.hpp"

namespace glint::codes {
namespace {

LightSender make_sender(const Bytes& payload, const LightParams& params, std::uint32_t header_interval = 8) {
    auto sender = LightSender::create(payload, params, header_interval);
    // A failed create is recorded with its message; callers then go on to use the result.
    EXPECT_TRUE(sender) << sender.error().message();
    return std::move(*sender);
}

std::string error_text(const PushOutcome& outcome) {
    // An absent error maps to a fixed text, so EXPECT_EQ can compare messages directly.
    return outcome.error ? outcome.error->message() : std::string("(no error)");
}

// A camera's view of a screen: codes missed, read twice, misread, and read
// out of order within a few frames.
struct Channel {
    // Chance each packet is dropped. Packets that survive then draw their repeat and damage
    // chances separately.
    double loss = 0.2;
    double repeat = 0.1;
    double damage = 0.05;
    // Frames gathered into one shuffled batch, so packets reorder only within this window; 1 keeps
    // frames in order.
    std::size_t reorder_frames = 3;
};

// Shows frames to the receiver until it completes; returns the frames used,
// or 0 when it did not complete within three first passes and a margin.
std::uint64_t run_transfer(const LightSender& sender, LightReceiver& receiver, const Channel& channel, unsigned seed) {
    // Seeded, so a failing case replays identically.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    // Cap of three first passes plus 64 frames: a 10-frame first pass gives up after about 94
    // frames, returning 0.
    std::uint64_t most_frames = sender.first_pass_frames() * 3 + 64;
    for (std::uint64_t frame = 0; frame < most_frames; frame += channel.reorder_frames) {
        std::vector<Bytes> batch;
        for (std::uint64_t f = frame; f < frame + channel.reorder_frames; ++f) {
            for (Bytes& packet : sender.frame_packets(f)) {
                if (chance(random) < channel.loss) continue;
                // A repeat copies the packet before damage is applied, so the duplicate stays
                // intact even when the original is then damaged.
                if (chance(random) < channel.repeat) batch.push_back(packet);
                if (chance(random) < channel.damage) {
                    // Past the magic and version, which are checked before the CRC.
                    packet[5 + random() % (packet.size() - 5)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                }
                batch.push_back(std::move(packet));
            }
        }
        // Shuffling mixes packets from the batch's frames, including a repeat and its original.
        std::shuffle(batch.begin(), batch.end(), random);
        for (const Bytes& packet : batch) {
            PushOutcome outcome = receiver.push(packet);
            // Reports the frames up to the end of this batch, not the exact frame of the
            // completing packet.
            if (outcome.kind == PushOutcome::Kind::Complete) return frame + channel.reorder_frames;
            // Damage only touches CRC-checked bytes and so comes back as Damaged; an Error here
            // means a real packet was refused.
            EXPECT_NE(outcome.kind, PushOutcome::Kind::Error) << error_text(outcome);
        }
    }
    return 0;
}

TEST(LightReceiver, LoopBackOverEveryProfileAndSize) {
    struct Case {
        LightParams params;
        std::size_t size;
    };
    const LightParams reliable = fixed_profile_params(SpeedProfile::Reliable);
    const LightParams balanced = fixed_profile_params(SpeedProfile::Balanced);
    const LightParams turbo = fixed_profile_params(SpeedProfile::Turbo);
    const LightParams max = profile_params(SpeedProfile::Max, 1000, 1000);
    const LightParams custom = custom_params({8, 2, 1, 20});
    // Sizes run from 1 byte up to 3 << 20 = 3 MiB, and every profile, including a custom one, gets
    // at least one case.
    const Case cases[] = {
        {reliable, 1},  {reliable, 255},    {reliable, 256},  {reliable, 257},  {reliable, 40'000},
        {balanced, 1},  {balanced, 70'000}, {turbo, 1},       {turbo, 300'000}, {max, 1},
        {max, 3 << 20}, {custom, 12'345},   {turbo, 2 << 20},
    };
    // Each case takes the next seed for both its payload and its channel, so cases differ but stay
    // reproducible.
    unsigned seed = 10;
    for (const auto& c : cases) {
        Bytes payload = random_bytes(c.size, seed);
        LightSender sender = make_sender(payload, c.params);
        LightReceiver receiver;
        std::uint64_t frames = run_transfer(sender, receiver, Channel{}, seed++);
        ASSERT_GT(frames, 0u) << "v" << int{c.params.version} << " size " << c.size;
        ASSERT_TRUE(receiver.payload());
        EXPECT_EQ(*receiver.payload(), payload) << "v" << int{c.params.version} << " size " << c.size;
        // At completion progress is exactly 1.0, not just close to it.
        EXPECT_EQ(receiver.progress(), 1.0);
    }
}

TEST(LightReceiver, CompleteIsFinal) {
    Bytes payload = random_bytes(1000, 1);
    LightSender sender = make_sender(payload, fixed_profile_params(SpeedProfile::Turbo));
    LightReceiver receiver;
    // Channel{0, 0, 0, 1}: no loss, repeats or damage, and a one-frame window, so frames arrive in
    // order.
    ASSERT_GT(run_transfer(sender, receiver, Channel{0, 0, 0, 1}, 1), 0u);
    // Counters are snapshotted here to show that pushes after completion change none of them.
    ReceiverCounters before = receiver.counters();
    // Anything at all, even garbage, now returns the payload and counts nothing.
    for (const Bytes& packet : {Bytes{1, 2, 3}, sender.header_packet()}) {
        PushOutcome outcome = receiver.push(packet);
        EXPECT_EQ(outcome.kind, PushOutcome::Kind::Complete);
        ASSERT_TRUE(outcome.payload);
        EXPECT_EQ(*outcome.payload, payload);
    }
    EXPECT_EQ(receiver.counters().rejected, before.rejected);
    EXPECT_EQ(receiver.counters().accepted, before.accepted);
}

TEST(LightReceiver, SymbolsBeforeTheHeaderCompleteOnTheHeader) {
    Bytes payload = random_bytes(5000, 2);
    LightSender sender = make_sender(payload, fixed_profile_params(SpeedProfile::Reliable));
    LightReceiver receiver;
    // K + 2 symbols with no header yet are all Accepted and held. progress stays 0 until a header
    // gives the sizes.
    for (std::uint64_t i = 0; i < sender.source_packet_count() + 2; ++i) {
        PushOutcome outcome = receiver.push(sender.packet(i));
        EXPECT_EQ(outcome.kind, PushOutcome::Kind::Accepted);
    }
    EXPECT_EQ(receiver.progress(), 0.0);
    // The held symbols are enough, so the header's arrival decodes at once and completes.
    PushOutcome outcome = receiver.push(sender.header_packet());
    ASSERT_EQ(outcome.kind, PushOutcome::Kind::Complete) << error_text(outcome);
    ASSERT_TRUE(outcome.payload);
    EXPECT_EQ(*outcome.payload, payload);
}

TEST(LightReceiver, CountersRepeatsAndSymbolSize) {
    Bytes payload = random_bytes(3000, 3);
    LightSender sender = make_sender(payload, fixed_profile_params(SpeedProfile::Reliable));
    LightReceiver receiver;
    // 9 bytes is below the 10-byte minimum and "hello world" fails the magic. Both count as
    // rejected, while the damaged packet below is counted apart.
    EXPECT_EQ(receiver.push(Bytes(9, 0)).kind, PushOutcome::Kind::Error);
    EXPECT_EQ(receiver.push(as_bytes("hello world")).kind, PushOutcome::Kind::Error);
    Bytes damaged = sender.packet(0);
    damaged[20] ^= 4;
    EXPECT_EQ(receiver.push(damaged).kind, PushOutcome::Kind::Damaged);
    EXPECT_EQ(receiver.counters().rejected, 2u);
    EXPECT_EQ(receiver.counters().damaged, 1u);
    EXPECT_EQ(receiver.counters().accepted, 0u);

    // The header is the first accepted packet; accepted counts it along with symbols.
    ASSERT_EQ(receiver.push(sender.header_packet()).kind, PushOutcome::Kind::Accepted);
    Bytes first = sender.packet(0);
    ASSERT_EQ(receiver.push(first).kind, PushOutcome::Kind::Accepted);
    double progress = receiver.progress();
    EXPECT_GT(progress, 0.0);
    // A duplicate is still Accepted and counted in accepted and bytes, but seen_count and progress
    // do not move.
    ASSERT_EQ(receiver.push(first).kind, PushOutcome::Kind::Accepted);
    EXPECT_EQ(receiver.counters().accepted, 3u);
    // bytes sums the full size of every accepted packet: the 74-byte header plus both copies of
    // the first symbol.
    EXPECT_EQ(receiver.counters().bytes, 74u + 2 * first.size());
    EXPECT_EQ(receiver.seen_count(), 1u);
    EXPECT_EQ(receiver.progress(), progress);

    // A symbol of the wrong size is refused and not remembered, so the right
    // one with the same id still counts.
    Bytes second = sender.packet(1);
    SymbolPacket good = std::get<SymbolPacket>(*parse_packet(second));
    // Same sbn and esi as packet 1, but 8 bytes short of the transfer's symbol size.
    Bytes short_one = build_symbol_packet(good.sbn(), good.esi(), good.symbol.first(good.symbol.size() - 8));
    PushOutcome refused = receiver.push(short_one);
    EXPECT_EQ(error_text(refused), "invalid fountain packet: symbol size");
    // The short packet parses, so accepted goes from 3 to 4 even though push refuses it.
    // seen_count stays 1, so the id stays free.
    EXPECT_EQ(receiver.counters().accepted, 4u);
    EXPECT_EQ(receiver.seen_count(), 1u);
    EXPECT_EQ(receiver.push(second).kind, PushOutcome::Kind::Accepted);
    EXPECT_EQ(receiver.seen_count(), 2u);

    // A block that does not exist is refused and not remembered.
    Bytes stray = build_symbol_packet(7, 0, good.symbol);
    EXPECT_EQ(error_text(receiver.push(stray)), "invalid fountain packet: symbol id");
    EXPECT_EQ(receiver.seen_count(), 2u);
}

TEST(LightReceiver, ProgressStopsShortOfOneUntilTheDigestMatches) {
    Bytes payload = random_bytes(2000, 4);
    LightSender sender = make_sender(payload, fixed_profile_params(SpeedProfile::Reliable));
    LightReceiver receiver;
    ASSERT_EQ(receiver.push(sender.header_packet()).kind, PushOutcome::Kind::Accepted);
    // Repair symbols only: distinct, but the last one is needed to decode.
    std::uint64_t k = sender.source_packet_count();
    // ESIs K to 2K − 2 give K − 1 distinct repair symbols, one too few to decode. progress is
    // checked after each push to stay at or below 0.99.
    for (std::uint64_t i = k; i < 2 * k - 1; ++i) {
        ASSERT_EQ(receiver.push(sender.packet(i)).kind, PushOutcome::Kind::Accepted);
        EXPECT_LE(receiver.progress(), 0.99);
    }
}

TEST(LightReceiver, GridHint) {
    LightReceiver receiver;
    // With no header the hint alternates between two guesses, each call advancing to the next.
    const GridHint expected[] = {{1, 1}, {3, 2}, {1, 1}, {3, 2}};
    for (const auto& hint : expected) EXPECT_EQ(receiver.grid_hint(), hint);
    Bytes payload = random_bytes(100, 5);
    LightSender sender = make_sender(payload, LightParams{10, 10, 3, 1, qr::kEccL});
    receiver.push(sender.header_packet());
    // Once a header is known the hint is its grid (3 columns, 1 row), and repeated calls return
    // the same.
    EXPECT_EQ(receiver.grid_hint(), (GridHint{3, 1}));
    EXPECT_EQ(receiver.grid_hint(), (GridHint{3, 1}));
}

TEST(LightReceiver, ANewHeaderStartsANewTransfer) {
    Bytes first = random_bytes(20000, 6);
    Bytes second = random_bytes(15000, 7);
    const LightParams params = fixed_profile_params(SpeedProfile::Turbo);
    LightSender sender_a = make_sender(first, params);
    LightSender sender_b = make_sender(second, params);
    LightReceiver receiver;
    receiver.push(sender_a.header_packet());
    // All source packets but the last three, so this transfer cannot complete.
    for (std::uint64_t i = 0; i + 3 < sender_a.source_packet_count(); ++i) receiver.push(sender_a.packet(i));
    EXPECT_GT(receiver.seen_count(), 0u);
    // The same header again changes nothing.
    std::size_t seen = receiver.seen_count();
    // Repeating the current header keeps the symbols already seen.
    receiver.push(sender_a.header_packet());
    EXPECT_EQ(receiver.seen_count(), seen);

    // A header for a different payload replaces the transfer: held symbols are dropped and
    // header() now reports the new digest.
    ASSERT_EQ(receiver.push(sender_b.header_packet()).kind, PushOutcome::Kind::Accepted);
    EXPECT_EQ(receiver.seen_count(), 0u);
    // The header's digest is the BLAKE3 hash of the payload.
    EXPECT_EQ(receiver.header()->digest, blake3(second));
    ASSERT_GT(run_transfer(sender_b, receiver, Channel{}, 7), 0u);
    EXPECT_EQ(*receiver.payload(), second);
}

TEST(LightReceiver, HashMismatchThenRecovery) {
    // Symbols of another transfer with the same sizes arrive before the
    // header: decoding finishes with the wrong bytes, which the digest
    // catches; the transfer then completes from its own packets.
    const LightParams params = fixed_profile_params(SpeedProfile::Reliable);
    Bytes wanted = random_bytes(4000, 8);
    Bytes stranger = random_bytes(4000, 9);
    LightSender right = make_sender(wanted, params);
    LightSender wrong = make_sender(stranger, params);
    LightReceiver receiver;
    // The stranger's source symbols share sizes and ids with the wanted transfer, so they are held
    // as if they were its own.
    for (std::uint64_t i = 0; i < wrong.source_packet_count(); ++i) receiver.push(wrong.packet(i));
    PushOutcome outcome = receiver.push(right.header_packet());
    // Decoding succeeds from the held symbols, but the result's digest differs from the header's.
    EXPECT_EQ(error_text(outcome), "hash mismatch");
    // After the mismatch the held symbols are discarded and the transfer stays open for fresh
    // packets.
    EXPECT_EQ(receiver.seen_count(), 0u);
    EXPECT_FALSE(receiver.is_complete());
    ASSERT_GT(run_transfer(right, receiver, Channel{0.1, 0, 0, 1}, 8), 0u);
    EXPECT_EQ(*receiver.payload(), wanted);
}

// A header with consistent fields whose OTI comes from the real partitioning.
LightHeader header_for_length(std::uint64_t length, std::uint16_t symbol_size) {
    // The OTI comes from raptorq's own partitioning with a 10 * 1024 * 1024 argument, so only the
    // length and symbol size vary between callers.
    auto oti = raptorq::make_oti(length, symbol_size, 8, 8, 10 * 1024 * 1024);
    EXPECT_TRUE(oti);
    LightHeader header;
    header.total_len = length;
    header.block_len = symbol_size;
    // k = ceil(length / symbol_size), e.g. 1000 and 256 give 4, so the plain fields agree with
    // each other.
    header.k = static_cast<std::uint32_t>((length + symbol_size - 1) / symbol_size);
    header.oti = oti->serialize();
    header.params = LightParams{10, 25, 2, 2, qr::kEccL};
    return header;
}

TEST(LightReceiver, RefusesHeadersThatAskTooMuch) {
    const char* hostile = "hostile fountain parameters (totalLen vs k×blockLen)";
    Bytes payload = random_bytes(3000, 11);
    LightSender sender = make_sender(payload, fixed_profile_params(SpeedProfile::Reliable));
    LightReceiver receiver;
    receiver.push(sender.header_packet());
    // A transfer under way with one symbol seen, to show that the refused headers below leave it
    // untouched.
    receiver.push(sender.packet(0));

    struct Case {
        const char* name;
        LightHeader header;
    };
    LightHeader terabyte;
    // 2^40 − 1, the largest length the 40-bit F field holds.
    terabyte.total_len = (std::uint64_t{1} << 40) - 1;
    terabyte.block_len = 1256;
    // k is consistent with the length, so the refusal comes from the size itself rather than from
    // a field mismatch.
    terabyte.k = static_cast<std::uint32_t>((terabyte.total_len + 1255) / 1256);
    terabyte.oti = raptorq::Oti{terabyte.total_len, 1256, 255, 1, 8}.serialize();
    LightHeader too_many_blocks = header_for_length(1000, 256);
    too_many_blocks.oti[8] = 255;  // Z = 255 for 4 symbols
    // Each header is self-consistent yet refused with the same message used for mismatched fields.
    const Case cases[] = {
        {"one byte over the largest payload", header_for_length(kLargestLightPayload + 1, 1256)},
        {"a terabyte", terabyte},
        {"more blocks than symbols", too_many_blocks},
    };
    for (const auto& c : cases) {
        PushOutcome outcome = receiver.push(build_header_packet(c.header));
        EXPECT_EQ(error_text(outcome), hostile) << c.name;
    }
    // The transfer under way is untouched.
    EXPECT_EQ(receiver.header(), sender.header());
    EXPECT_EQ(receiver.seen_count(), 1u);
    ASSERT_GT(run_transfer(sender, receiver, Channel{}, 11), 0u);
    EXPECT_EQ(*receiver.payload(), payload);

    // The largest payload itself is a header like any other.
    LightReceiver fresh;
    // Exactly kLargestLightPayload is accepted, one byte more is refused: the bound is inclusive.
    EXPECT_EQ(fresh.push(build_header_packet(header_for_length(kLargestLightPayload, 1256))).kind,
              PushOutcome::Kind::Accepted);
}

TEST(LightReceiver, PendingSymbolsAreBounded) {
    LightReceiver receiver;
    Bytes symbol(16, 0x33);
    // Distinct ESIs of block 0 with no header. Held symbols stop at kMostPendingSymbols, and the
    // 100 extra are not kept.
    for (std::uint32_t i = 0; i < kMostPendingSymbols + 100; ++i) {
        receiver.push(build_symbol_packet(0, i, symbol));
    }
    EXPECT_EQ(receiver.seen_count(), kMostPendingSymbols);
    // A symbol no code could carry is not kept either.
    LightReceiver other;
    // With no header, a 5000-byte symbol is too large to be held at all.
    other.push(build_symbol_packet(0, 0, Bytes(5000, 1)));
    EXPECT_EQ(other.seen_count(), 0u);
}

TEST(LightReceiver, PendingSymbolsOfTheWrongSizeDoNotBlockTheirIds) {
    Bytes payload = random_bytes(2000, 12);
    LightSender sender = make_sender(payload, fixed_profile_params(SpeedProfile::Reliable));
    LightReceiver receiver;
    // Same ids, wrong size, before the header: dropped when it comes.
    for (std::uint32_t esi = 0; esi < sender.source_packet_count(); ++esi) {
        // Before a header any symbol size is held; these use the real ids with 100-byte symbols.
        receiver.push(build_symbol_packet(0, esi, Bytes(100, 9)));
    }
    ASSERT_EQ(receiver.push(sender.header_packet()).kind, PushOutcome::Kind::Accepted);
    // The header's symbol size drops every held symbol of another size, freeing their ids.
    EXPECT_EQ(receiver.seen_count(), 0u);
    PushOutcome last;
    // Exactly K genuine source packets then complete the transfer, which shows none of the ids
    // stayed blocked.
    for (std::uint64_t i = 0; i < sender.source_packet_count(); ++i) last = receiver.push(sender.packet(i));
    EXPECT_EQ(last.kind, PushOutcome::Kind::Complete);
}

}  // namespace
}  // namespace glint::codes
