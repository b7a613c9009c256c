#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/codes/light_header.hpp"
#include "glint/codes/light_params.hpp"
#include "glint/codes/transfer_rate.hpp"
#include "glint/qr/qr_code.hpp"

namespace glint::codes {

// The codes of one frame, in slot order, with the grid they are laid out on.
struct FrameCodes {
    std::vector<qr::QrSymbol> codes;
    std::uint8_t columns = 1;
    std::uint8_t rows = 1;
};

// Turns one payload into an endless, fixed sequence of frames of light
// packets: every source symbol once (the first pass), then repair symbols
// round the source blocks for as long as frames are asked for.
//
// Copies share one state, so a copy may be handed to another thread; every
// member is safe to call from several threads at once. Repair symbols need
// a solve per source block, which starts in the background at creation so
// that the first repair frame rarely waits.
class LightSender {
public:
    static Result<LightSender> create(ByteView payload, const LightParams& params, std::uint32_t header_interval);

    // The packets of frame `frame`: exactly columns × rows of them, the header
    // first when frame is a multiple of the header interval.
    std::vector<Bytes> frame_packets(std::uint64_t frame) const;
    // Those packets as codes at the parameters' version and level.
    Result<FrameCodes> frame_codes(std::uint64_t frame) const;
    // Frames after which every source packet has been shown once.
    std::uint64_t first_pass_frames() const;
    // Packet `index` of the running sequence: source packets first, then
    // repair packets going round the blocks.
    Bytes packet(std::uint64_t index) const;
    // Index of the first data packet of frame `frame`.
    std::uint64_t first_packet_of_frame(std::uint64_t frame) const;

    const LightParams& params() const;
    const LightHeader& header() const;
    const Bytes& header_packet() const;
    std::uint64_t source_packet_count() const;  // S, equal to the header's k
    std::uint16_t symbol_size() const;  // T
    std::uint64_t payload_len() const;
    std::uint32_t header_interval() const;  // h, never 0
    std::uint32_t codes_per_frame() const;  // n, never 0

private:
    struct State;
    explicit LightSender(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace glint::codes
