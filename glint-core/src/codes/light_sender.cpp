#include "glint/codes/light_sender.hpp"

#include <raptorq/raptorq.hpp>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>

#include <fmt/core.h>

#include "codes/packet_sequence.hpp"
#include "glint/base/hash.hpp"
#include "glint/base/thread.hpp"
#include "glint/codes/light_packet.hpp"

namespace glint::codes {

namespace {

// RFC 6330 partitioning of the sender (section 4.3): symbol alignment 8 and
// sub-symbols of at least 8 × 8 bytes, or both 1 for symbols under 64 bytes,
// and 10 MiB of decoder working memory per sub-block.
constexpr std::uint8_t kAlignment = 8;
constexpr std::uint32_t kSubSymbolSize = 8;
constexpr std::uint64_t kWorkingMemory = 10 * 1024 * 1024;
constexpr std::uint16_t kSmallSymbol = 64;
constexpr std::uint64_t kLargestTransferLength = std::uint64_t{1} << 40;

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// The codec's refusals, as the core reports them.
CoreError fountain_error(raptorq::Error error) {
    return CoreError::invalid_fountain_packet(std::string(error.message()));
}

}  // namespace

struct LightSender::State {
    // The encoder serialises its own per-block work, so const members may use it.
    mutable std::optional<raptorq::Encoder> encoder;
    std::vector<std::uint32_t> block_symbols;  // K_b
    LightHeader header;
    Bytes header_packet;
    LightParams params;
    std::uint32_t header_interval = 1;
    std::uint32_t codes_per_frame = 1;
    std::uint64_t source_packets = 0;
    std::uint64_t first_pass = 0;
    // Set when the last sender handle goes; the background solve stops at
    // the next block.
    std::atomic<bool> abandoned{false};

    Bytes source_packet(std::uint64_t index) const;
    Bytes repair_packet(std::uint64_t repair_ordinal) const;
    Bytes symbol_packet(SymbolId id) const;
    static void prepare_repairs_in_background(const std::shared_ptr<State>& state);

    // The handle that LightSender copies share: its end tells the background
    // solve to stop without waiting for it.
    struct Owner {
        std::shared_ptr<State> state;
        ~Owner() {
            if (state) state->abandoned = true;
        }
    };
};

void LightSender::State::prepare_repairs_in_background(const std::shared_ptr<State>& state) {
    spawn_named_thread("glint-repairs", [state] {
        try {
            for (std::size_t block = 0; block < state->block_symbols.size(); ++block) {
                if (state->abandoned) return;
                state->encoder->prepare_block(static_cast<std::uint8_t>(block));
            }
        } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): explained below
            // Out of memory here: the block is solved again when a frame
            // asks for it, which reports the failure on that thread.
        }
    });
}

Result<LightSender> LightSender::create(ByteView payload, const LightParams& params, std::uint32_t header_interval) {
    if (payload.empty()) return fail(CoreError::invalid_fountain_packet("empty payload"));
    auto symbol = glint::codes::symbol_size(params.version, params.level);
    if (!symbol) return fail(symbol.error());
    const std::uint16_t t = *symbol;
    std::uint32_t n = params.codes_per_frame();
    std::uint32_t h = std::max<std::uint32_t>(header_interval, 1);
    // One code per frame with a header in every frame leaves no slot for
    // data: the first pass would never end.
    if (n == 1 && h == 1) return fail(CoreError::invalid_fountain_packet("no room for symbols"));

    bool small = t < kSmallSymbol;
    auto oti = raptorq::make_oti(payload.size(), t, small ? 1 : kAlignment, small ? 1 : kSubSymbolSize, kWorkingMemory);
    if (!oti) return fail(fountain_error(oti.error()));
    if (oti->transfer_length != payload.size()) {
        return fail(CoreError::invalid_fountain_packet("oti transfer_length"));
    }
    std::uint64_t f = oti->transfer_length;
    std::uint64_t kt = ceil_div(f, t);
    if (kt == 0 || kt >= (std::uint64_t{1} << 32) || kt * t < f || f >= kLargestTransferLength ||
        oti->source_blocks == 0) {
        return fail(CoreError::hostile_fountain_parameters());
    }

    auto state = std::make_shared<State>();
    state->params = params;
    state->header_interval = h;
    state->codes_per_frame = n;
    state->source_packets = kt;

    state->header.digest = blake3(payload);
    state->header.total_len = f;
    state->header.oti = oti->serialize();
    state->header.k = static_cast<std::uint32_t>(kt);
    state->header.block_len = t;
    state->header.params = params;
    state->header_packet = build_header_packet(state->header);

    std::size_t capacity = *qr::qr_capacity(params.version, params.level);
    if (state->header_packet.size() > capacity) {
        return fail(CoreError::qr(
            fmt::format("header packet {} exceeds QR capacity {}", state->header_packet.size(), capacity)));
    }
    if (std::size_t{t} + kSymbolPacketOverhead > capacity) {
        return fail(CoreError::qr(fmt::format("fountain packet {} exceeds QR capacity {}",
                                              std::size_t{t} + kSymbolPacketOverhead, capacity)));
    }

    // Source packets are cut from the encoder's copy of the payload when a
    // frame needs them: the same bytes as building them all now, without a
    // second copy or spending the window's time on it.
    auto encoder = raptorq::Encoder::create(payload, *oti);
    if (!encoder) return fail(fountain_error(encoder.error()));
    state->encoder.emplace(std::move(*encoder));
    std::uint64_t start = 0;
    for (std::size_t block = 0; block < state->encoder->block_count(); ++block) {
        std::uint32_t symbols = state->encoder->source_symbols(static_cast<std::uint8_t>(block));
        state->block_symbols.push_back(symbols);
        start += symbols;
    }
    if (start != kt) return fail(CoreError::hostile_fountain_parameters());
    state->first_pass = glint::codes::first_pass_frames(kt, n, h);

    State::prepare_repairs_in_background(state);
    return LightSender(state);
}

LightSender::LightSender(const std::shared_ptr<State>& state)
    : state_(std::shared_ptr<State>(std::make_shared<State::Owner>(State::Owner{state}), state.get())) {}

Bytes LightSender::State::source_packet(std::uint64_t index) const {
    return symbol_packet(source_symbol_id(index, block_symbols));
}

Bytes LightSender::State::repair_packet(std::uint64_t repair_ordinal) const {
    return symbol_packet(repair_symbol_id(repair_ordinal, block_symbols));
}

Bytes LightSender::State::symbol_packet(SymbolId id) const {
    Bytes packet = unsealed_symbol_packet(id.block, id.esi, header.block_len);
    encoder->symbol(id.block, id.esi, symbol_area(packet));
    seal_packet(packet);
    return packet;
}

Bytes LightSender::packet(std::uint64_t index) const {
    if (index < state_->source_packets) return state_->source_packet(index);
    return state_->repair_packet(index - state_->source_packets);
}

std::uint64_t LightSender::first_packet_of_frame(std::uint64_t frame) const {
    return glint::codes::first_packet_of_frame(frame, state_->codes_per_frame, state_->header_interval);
}

std::vector<Bytes> LightSender::frame_packets(std::uint64_t frame) const {
    std::vector<Bytes> packets;
    packets.reserve(state_->codes_per_frame);
    if (frame % state_->header_interval == 0) packets.push_back(state_->header_packet);
    std::uint64_t next = first_packet_of_frame(frame);
    while (packets.size() < state_->codes_per_frame) packets.push_back(packet(next++));
    return packets;
}

Result<FrameCodes> LightSender::frame_codes(std::uint64_t frame) const {
    std::vector<Bytes> packets = frame_packets(frame);
    const LightParams& params = state_->params;
    if (packets.size() != std::size_t{params.columns} * params.rows) {
        return fail(CoreError::qr(fmt::format("need {} packets for frame", std::size_t{params.columns} * params.rows)));
    }
    FrameCodes frame_codes;
    frame_codes.columns = params.columns;
    frame_codes.rows = params.rows;
    frame_codes.codes.reserve(packets.size());
    for (const Bytes& packet : packets) {
        auto code = qr::encode_code(packet, params.version, params.level);
        if (!code) return fail(code.error());
        frame_codes.codes.push_back(std::move(*code));
    }
    return frame_codes;
}

std::uint64_t LightSender::first_pass_frames() const { return state_->first_pass; }
const LightParams& LightSender::params() const { return state_->params; }
const LightHeader& LightSender::header() const { return state_->header; }
const Bytes& LightSender::header_packet() const { return state_->header_packet; }
std::uint64_t LightSender::source_packet_count() const { return state_->source_packets; }
std::uint16_t LightSender::symbol_size() const { return state_->header.block_len; }
std::uint64_t LightSender::payload_len() const { return state_->header.total_len; }
std::uint32_t LightSender::header_interval() const { return state_->header_interval; }
std::uint32_t LightSender::codes_per_frame() const { return state_->codes_per_frame; }

}  // namespace glint::codes
