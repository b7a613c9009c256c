/*
 * Feeds camera frames to a finder and sorts the codes it returns for each frame. Wi-Fi tickets are
 * noted and returned once per distinct code, and codes that do not look like light packets are
 * counted as foreign. Light packets are tallied and pushed into the receiver until it reports
 * completion. submit sends each frame with the receiver's current grid hint, and take_next_frame
 * passes the finder's next result to take_frame_codes. The tally grows across frames and stops
 * changing once the transfer is complete.
 */
#include "glint/media/receive_loop.hpp"

#include <utility>
#include <variant>

#include "glint/base/utf8_text.hpp"
#include "glint/codes/light_packet.hpp"

namespace glint::media {
namespace {

// The Wi-Fi ticket a code holds, if it holds one.
std::optional<wifi::Ticket> ticket_in(ByteView code) {
    if (!utf8::is_valid(code)) return std::nullopt;
    auto ticket = wifi::parse_ticket(as_text(code));
    if (!ticket) return std::nullopt;
    return std::move(*ticket);
}

// A header sets header_read, and a symbol packet adds its id until kMostPacketIdsKept ids are
// held, so the set stays bounded. Codes that do not parse are ignored.
void tally_packet(ReceiveTally& tally, ByteView code) {
    const auto packet = codes::parse_packet(code);
    if (!packet) return;
    if (std::holds_alternative<codes::LightHeader>(*packet)) {
        tally.header_read = true;
    } else if (const auto* symbol = std::get_if<codes::SymbolPacket>(&*packet)) {
        if (tally.packet_ids.size() < kMostPacketIdsKept) tally.packet_ids.insert(symbol->id_value());
    }
}

}  // namespace

ReceiveLoop::ReceiveLoop(unsigned finder_workers) : finder_(finder_workers) {}

void ReceiveLoop::submit(qr::CameraFrame frame) {
    const codes::GridHint hint = receiver_.grid_hint();
    finder_.submit(std::move(frame), static_cast<int>(hint.columns), static_cast<int>(hint.rows));
}

FrameOutcome ReceiveLoop::take_next_frame() {
    const std::vector<Bytes> codes = finder_.next_result();
    return take_frame_codes(codes);
}

FrameOutcome ReceiveLoop::take_frame_codes(std::span<const Bytes> codes) {
    FrameOutcome found;
    // After completion, every frame gives an empty outcome and is not counted.
    if (complete()) return found;
    ++tally_.frames;
    tally_.codes += codes.size();
    for (const Bytes& code : codes) {
        // A code after the completing one in the same frame is never pushed into the receiver.
        if (found.completed) {
            // Only counted: what else the frame held of the page.
            if (codes::looks_like_light_packet(code)) tally_packet(tally_, code);
            continue;
        }
        if (auto ticket = ticket_in(code)) {
            found.notes.push_back({CodeNote::Kind::Ticket, std::string(as_text(code))});
            // tickets_seen holds the raw code bytes, so a ticket repeated in later frames adds a
            // note each time but reaches new_tickets only once.
            if (tally_.tickets_seen.insert(code).second) found.new_tickets.push_back(std::move(*ticket));
            continue;
        }
        if (!codes::looks_like_light_packet(code)) {
            ++tally_.foreign;
            found.notes.push_back({CodeNote::Kind::Foreign, {}});
            continue;
        }
        tally_packet(tally_, code);
        const codes::PushOutcome outcome = receiver_.push(code);
        switch (outcome.kind) {
            case codes::PushOutcome::Kind::Complete:
                found.completed = true;
                found.notes.push_back({CodeNote::Kind::Completed, {}});
                continue;
            case codes::PushOutcome::Kind::Accepted: found.notes.push_back({CodeNote::Kind::Accepted, {}}); break;
            case codes::PushOutcome::Kind::Damaged: found.notes.push_back({CodeNote::Kind::Damaged, {}}); break;
            case codes::PushOutcome::Kind::Error:
                tally_.last_error = outcome.error->message();
                found.notes.push_back({CodeNote::Kind::Refused, *tally_.last_error});
                break;
        }
    }
    return found;
}

}  // namespace glint::media
