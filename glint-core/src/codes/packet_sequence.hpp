#pragma once

#include <cstdint>
#include <span>

namespace glint::codes {

// Where packets go in a sender's endless frame sequence. Frame f holds n
// slots; when f is a multiple of the header interval h its first slot is the
// header, and its data slots take consecutive packet indices.

// Index of the first data packet of frame `frame` (n, h at least 1): the
// slots of the frames before it less their header slots.
std::uint64_t first_packet_of_frame(std::uint64_t frame, std::uint32_t n, std::uint32_t h);

// Frames until `source_packets` data slots have been shown: the smallest
// m ≥ ceil(S / n) with n × m − ceil(m / h) ≥ S. n = h = 1 has no data slot;
// it gives 0.
std::uint64_t first_pass_frames(std::uint64_t source_packets, std::uint32_t n, std::uint32_t h);

// A symbol of one source block.
struct SymbolId {
    std::uint8_t block = 0;
    std::uint32_t esi = 0;
    friend bool operator==(const SymbolId&, const SymbolId&) = default;
};

// Source packet `index` (below the sum of the block sizes): blocks in order,
// within a block by ESI.
SymbolId source_symbol_id(std::uint64_t index, std::span<const std::uint32_t> block_symbols);

// Repair packet number `ordinal` (counted from the first repair packet): the
// blocks take turns, and each block's repair ESIs run from K_b and wrap
// before leaving the 24-bit ESI space.
SymbolId repair_symbol_id(std::uint64_t ordinal, std::span<const std::uint32_t> block_symbols);

}  // namespace glint::codes
