#include "codes/packet_sequence.hpp"

#include <algorithm>

#include "glint/codes/first_pass.hpp"

namespace glint::codes {

namespace {

constexpr std::uint64_t kEsiSpace = std::uint64_t{1} << 24;

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

}  // namespace

std::uint64_t first_packet_of_frame(std::uint64_t frame, std::uint32_t n, std::uint32_t h) {
    // Wide, so that a far frame index wraps round the repair sequence
    // instead of overflowing.
    unsigned __int128 slots = static_cast<unsigned __int128>(frame) * n;
    return static_cast<std::uint64_t>(slots - ceil_div(frame, h));
}

std::uint64_t first_pass_frames(std::uint64_t source_packets, std::uint32_t n, std::uint32_t h) {
    if (n == 1 && h == 1) return 0;
    auto data_slots = [&](std::uint64_t m) { return std::uint64_t{n} * m - ceil_div(m, h); };
    std::uint64_t low = ceil_div(source_packets, n);
    if (data_slots(low) >= source_packets) return low;
    // The data slots never fall as m grows, and each frame adds at least
    // n − 1/h ≥ 1/2 of them on average, so the answer lies below `high`.
    std::uint64_t high = low + 2 * (source_packets + 1);
    while (low + 1 < high) {
        std::uint64_t middle = low + (high - low) / 2;
        if (data_slots(middle) >= source_packets) high = middle;
        else low = middle;
    }
    return high;
}

std::uint64_t first_pass_frames_of(const LightHeader& header, std::uint32_t header_interval) {
    return first_pass_frames(header.k, header.params.codes_per_frame(), std::max<std::uint32_t>(header_interval, 1));
}

SymbolId source_symbol_id(std::uint64_t index, std::span<const std::uint32_t> block_symbols) {
    std::uint8_t block = 0;
    while (block + std::size_t{1} < block_symbols.size() && index >= block_symbols[block]) {
        index -= block_symbols[block];
        ++block;
    }
    return {block, static_cast<std::uint32_t>(index)};
}

SymbolId repair_symbol_id(std::uint64_t ordinal, std::span<const std::uint32_t> block_symbols) {
    std::uint64_t blocks = block_symbols.size();
    auto block = static_cast<std::uint8_t>(ordinal % blocks);
    std::uint64_t k = block_symbols[block];
    return {block, static_cast<std::uint32_t>(k + (ordinal / blocks) % (kEsiSpace - k))};
}

}  // namespace glint::codes
