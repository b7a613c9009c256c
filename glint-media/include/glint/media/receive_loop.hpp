#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/codes/light_receiver.hpp"
#include "glint/media/parallel_finder.hpp"
#include "glint/qr/camera_frame.hpp"
#include "glint/wifi/ticket.hpp"

namespace glint::media {

// What the receive loop counts besides the light receiver's own figures.
struct ReceiveTally {
    std::uint64_t frames = 0;  // frames whose codes were sorted
    std::uint64_t codes = 0;  // codes read in them
    std::uint64_t foreign = 0;  // codes that are neither a ticket nor a light packet
    std::optional<std::string> last_error;  // why the receiver last refused a packet
    std::set<Bytes> tickets_seen;  // the text of every Wi-Fi ticket read
    // Intact light packets read, counted apart from what the receiver
    // needed: what a page's reader is told it got. Codes after the one that
    // completed the payload count too.
    bool header_read = false;
    std::set<std::uint32_t> packet_ids;  // at most kMostPacketIdsKept
};

// Packet ids kept in a tally; a page has at most 18, a long video of a
// screen is not counted this way.
inline constexpr std::size_t kMostPacketIdsKept = 4096;

// What one code was, in the order the codes of a frame were sorted.
struct CodeNote {
    enum class Kind : std::uint8_t { Ticket, Foreign, Accepted, Damaged, Refused, Completed };
    Kind kind = Kind::Foreign;
    std::string text;  // Ticket: the ticket's text; Refused: why
};

// What the codes of one frame brought.
struct FrameOutcome {
    std::vector<wifi::Ticket> new_tickets;  // Wi-Fi tickets not read before, in order
    bool completed = false;  // a packet of this frame completed the payload
    std::vector<CodeNote> notes;  // each code sorted, up to the completing packet
};

// Receives a payload from camera frames, as the receive screen and `glint
// decode` do: frames are searched for codes, and each code is sorted into a
// Wi-Fi ticket, a light packet (for the light receiver) or a foreign code.
// Prints nothing and starts no threads beyond the finder's workers.
// Belongs to one thread.
class ReceiveLoop {
public:
    // `finder_workers` threads search frames; with none each frame is
    // searched when it is submitted.
    explicit ReceiveLoop(unsigned finder_workers);

    // Hands a frame to the finder, expecting the layout of codes the
    // receiver last heard of.
    void submit(qr::CameraFrame frame);
    // Frames submitted whose codes have not been sorted yet.
    std::size_t in_flight() const { return finder_.in_flight(); }
    // Waits for the oldest submitted frame's search and sorts its codes.
    // Only valid while in_flight() > 0.
    FrameOutcome take_next_frame();

    // Sorts the codes read in one frame, in order, up to the packet that
    // completes the payload; the light packets after it are only tallied.
    // Once the payload is complete, frames are ignored.
    FrameOutcome take_frame_codes(std::span<const Bytes> codes);

    // The layout of codes to look for in the next frame.
    codes::GridHint next_grid_hint() { return receiver_.grid_hint(); }

    const codes::LightReceiver& receiver() const { return receiver_; }
    const ReceiveTally& tally() const { return tally_; }
    bool complete() const { return receiver_.is_complete(); }
    // The payload once complete, else null.
    const std::shared_ptr<const Bytes>& payload() const { return receiver_.payload(); }

private:
    codes::LightReceiver receiver_;
    ReceiveTally tally_;
    ParallelFinder finder_;
};

}  // namespace glint::media
