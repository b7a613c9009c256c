// The receive loop sorts every code of a frame: a Wi-Fi ticket is reported
// once, a light packet goes to the receiver (intact, damaged or refused),
// anything else is a foreign code; the packet that completes the payload
// ends the sorting.
#include "glint/media/receive_loop.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "glint/codes/frame_image.hpp"
#include "glint/codes/light_sender.hpp"
#include "glint/codes/profiles.hpp"
#include "glint/wifi/ticket.hpp"
#include "support/camera_shot.hpp"
#include "support/random_bytes.hpp"

namespace glint::media {
namespace {

codes::LightSender sender_of(const Bytes& payload) {
    // The sender uses the fixed Reliable profile; tests take its header, packets and frame codes
    // as the codes a camera would find.
    auto sender = codes::LightSender::create(payload, codes::fixed_profile_params(codes::SpeedProfile::Reliable), 8);
    EXPECT_TRUE(sender) << sender.error().message();
    return std::move(*sender);
}

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// One known ticket text is shared so duplicate handling and field parsing are checked against the
// same values.
const std::string kTicket = wifi::format_ticket("Anna's laptop", "192.168.1.20", 40123, "0420");

// What sorting one frame changed.
struct Counted {
    // new_tickets comes from the frame's outcome and the rest from loop and receiver totals. Each
    // case starts with a fresh loop, so these totals equal what the one frame changed.
    std::size_t new_tickets = 0;
    std::uint64_t foreign = 0;
    std::uint32_t accepted = 0;
    std::uint32_t damaged = 0;
    std::uint32_t rejected = 0;
    bool error = false;
    // Defaulted equality, with the printer below, lets EXPECT_EQ compare whole snapshots and print
    // both sides on a mismatch.
    friend bool operator==(const Counted&, const Counted&) = default;
};

std::ostream& operator<<(std::ostream& out, const Counted& c) {
    return out << "{tickets " << c.new_tickets << ", foreign " << c.foreign << ", accepted " << c.accepted
               << ", damaged " << c.damaged << ", rejected " << c.rejected << ", error " << c.error << "}";
}

Counted counted(const ReceiveLoop& loop, const FrameOutcome& outcome) {
    const codes::ReceiverCounters& receiver = loop.receiver().counters();
    return {outcome.new_tickets.size(), loop.tally().foreign, receiver.accepted,
            receiver.damaged,           receiver.rejected,    loop.tally().last_error.has_value()};
}

TEST(ReceiveLoop, EachCodeIsCountedWhereItBelongs) {
    const codes::LightSender sender = sender_of(random_bytes(5000, 1));
    Bytes damaged = sender.packet(0);
    damaged[20] ^= 4;  // past the magic and version: the check fails
    Bytes other_version = sender.packet(1);
    other_version[4] ^= 0x7F;  // a light packet's magic, an unknown format version

    struct Case {
        const char* what;
        std::vector<Bytes> codes;
        Counted expected;
    };
    // Designated initializers leave unnamed counts at zero, so each case also asserts that nothing
    // else moved. The same ticket twice still yields one new ticket, the header counts as an
    // accepted packet beside two symbols, and a ticket whose port is not a number is foreign.
    const Case cases[] = {
        {"a ticket", {bytes_of(kTicket)}, {.new_tickets = 1}},
        {"the same ticket twice", {bytes_of(kTicket), bytes_of(kTicket)}, {.new_tickets = 1}},
        {"a light packet", {sender.packet(0)}, {.accepted = 1}},
        {"the header and two symbols", {sender.header_packet(), sender.packet(0), sender.packet(1)}, {.accepted = 3}},
        {"a damaged light packet", {damaged}, {.damaged = 1}},
        {"a light packet of another version", {other_version}, {.rejected = 1, .error = true}},
        {"a web address", {bytes_of("https://example.org/")}, {.foreign = 1}},
        {"a broken ticket", {bytes_of("GPTK1|name|192.168.1.20|port|0420")}, {.foreign = 1}},
        {"bytes that are not text", {Bytes{0xFF, 0xFE, 0x00, 0x01}}, {.foreign = 1}},
        {"one of each",
         {bytes_of(kTicket), sender.packet(2), damaged, bytes_of("hello")},
         {.new_tickets = 1, .foreign = 1, .accepted = 1, .damaged = 1}},
    };
    for (const Case& c : cases) {
        // A new loop per case keeps counters from leaking between cases.
        ReceiveLoop loop(0);
        const FrameOutcome outcome = loop.take_frame_codes(c.codes);
        EXPECT_EQ(counted(loop, outcome), c.expected) << c.what;
        EXPECT_FALSE(outcome.completed) << c.what;
        EXPECT_EQ(loop.tally().frames, 1u) << c.what;
        // codes counts every code handed over, whatever category it was sorted into.
        EXPECT_EQ(loop.tally().codes, c.codes.size()) << c.what;
    }
}

TEST(ReceiveLoop, ATicketIsReportedOnceWithItsFields) {
    ReceiveLoop loop(0);
    const std::vector<Bytes> frame{bytes_of(kTicket)};
    const FrameOutcome first = loop.take_frame_codes(frame);
    ASSERT_EQ(first.new_tickets.size(), 1u);
    EXPECT_EQ(first.new_tickets[0], (wifi::Ticket{"Anna's laptop", "192.168.1.20", 40123, "0420"}));
    // A second frame with the same ticket reports nothing new, and tickets_seen keeps the single
    // entry.
    EXPECT_TRUE(loop.take_frame_codes(frame).new_tickets.empty());
    EXPECT_EQ(loop.tally().tickets_seen.size(), 1u);
    // Both frames count, including the one that added nothing.
    EXPECT_EQ(loop.tally().frames, 2u);
}

TEST(ReceiveLoop, TheCompletingPacketEndsTheSortingAndLaterFramesAreIgnored) {
    const Bytes payload = random_bytes(3000, 2);
    const codes::LightSender sender = sender_of(payload);
    ReceiveLoop loop(0);
    std::vector<Bytes> frame{sender.header_packet()};
    // The header comes first, then every source packet in order. The last of them completes the
    // payload, so the text pushed after it checks that sorting stops there.
    for (std::uint64_t i = 0; i < sender.source_packet_count(); ++i) frame.push_back(sender.packet(i));
    frame.push_back(bytes_of("after the end"));

    const FrameOutcome outcome = loop.take_frame_codes(frame);
    ASSERT_TRUE(outcome.completed);
    ASSERT_TRUE(loop.complete());
    ASSERT_TRUE(loop.payload());
    EXPECT_EQ(*loop.payload(), payload);
    EXPECT_EQ(loop.tally().foreign, 0u);  // the code after the completing packet was not sorted

    // After completion a whole frame is dropped: no ticket is reported and frames stays at 1.
    const FrameOutcome later = loop.take_frame_codes(std::vector<Bytes>{bytes_of(kTicket)});
    EXPECT_FALSE(later.completed);
    EXPECT_TRUE(later.new_tickets.empty());
    EXPECT_EQ(loop.tally().frames, 1u);
}

// Frames of codes as the sender draws them, searched by the loop's finder
// on the calling thread, bring the payload in.
TEST(ReceiveLoop, SubmittedFramesAreSearchedAndSortedInOrder) {
    const Bytes payload = random_bytes(2000, 3);
    const codes::LightSender sender = sender_of(payload);
    ReceiveLoop loop(0);
    // The upper bound of twice the first pass plus 8 frames ends the test if the payload never
    // completes, instead of looping forever.
    const std::uint64_t most_frames = sender.first_pass_frames() * 2 + 8;
    for (std::uint64_t f = 0; f < most_frames && !loop.complete(); ++f) {
        auto frame_codes = sender.frame_codes(f);
        ASSERT_TRUE(frame_codes) << frame_codes.error().message();
        const RgbaImage image =
            codes::render_frame_image(frame_codes->codes, frame_codes->columns, frame_codes->rows, 3);
        // submit queues one frame, so in_flight is 1; take_next_frame then searches and sorts it
        // on this thread, bringing in_flight back to 0.
        loop.submit(testing::grey_of(image));
        ASSERT_EQ(loop.in_flight(), 1u);
        loop.take_next_frame();
        EXPECT_EQ(loop.in_flight(), 0u);
    }
    ASSERT_TRUE(loop.complete());
    EXPECT_EQ(*loop.payload(), payload);
    EXPECT_EQ(loop.tally().foreign, 0u);
    // The check is on totals only: across all frames the finder read at least as many codes as
    // frames.
    EXPECT_GE(loop.tally().codes, loop.tally().frames);
}

}  // namespace
}  // namespace glint::media
