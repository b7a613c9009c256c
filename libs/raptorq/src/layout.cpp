/*
 * Maps between a whole object and its source symbols. The constructor precomputes two partitions:
 * the symbols into source blocks, and the alignment units of a symbol into sub-blocks.
 * block_offset and block_length locate a block in the object. for_each_piece walks the sub-symbol
 * pieces of one source symbol, and read_symbol and write_symbol copy those pieces between a symbol
 * buffer and the object or a single block.
 */
#include "layout.hpp"

#include <algorithm>
#include <cstring>

namespace raptorq::detail {

// Kt = ceil(F/T) symbols are split into Z blocks; e.g. F=10, T=4 gives Kt=3, and Z=2 gives blocks
// of 2 and 1 symbols.
Layout::Layout(const Oti& oti)
    : oti_(oti),
      blocks_(partition((oti.transfer_length + oti.symbol_size - 1) / oti.symbol_size, oti.source_blocks)),
      subs_(partition(oti.symbol_size / oti.alignment, oti.sub_blocks)) {}

std::uint64_t Layout::block_offset(std::uint32_t sbn) const {
    const std::uint64_t t = oti_.symbol_size;
    const std::uint64_t large = std::min<std::uint64_t>(sbn, blocks_.large_count);
    const std::uint64_t small = sbn - large;
    // Block sbn starts after min(sbn, large_count) large blocks and the remaining small ones; with
    // the blocks above, block 1 starts at 2*T.
    return (large * blocks_.large + small * blocks_.small) * t;
}

std::uint64_t Layout::block_length(std::uint32_t sbn) const {
    const std::uint64_t start = block_offset(sbn);
    const std::uint64_t end = start + std::uint64_t{block_symbols(sbn)} * oti_.symbol_size;
    // Both ends are clamped to F, so the last block is short and a block lying wholly past F has
    // length 0.
    return std::min(end, oti_.transfer_length) - std::min(start, oti_.transfer_length);
}

// Calls fn(offset within the block, offset within the symbol, length) for
// each sub-symbol of source symbol m.
template <typename Fn>
void Layout::for_each_piece(std::uint32_t sbn, std::uint32_t m, Fn&& fn) const {
    const std::uint64_t k = block_symbols(sbn);
    const std::uint64_t al = oti_.alignment;
    std::uint64_t in_symbol = 0;
    for (std::uint32_t j = 0; j < oti_.sub_blocks; ++j) {
        const std::uint64_t size = (j < subs_.large_count ? subs_.large : subs_.small) * al;
        // Sub-block j holds K sub-symbols of this size, so it starts at K times the bytes of the
        // earlier sub-blocks; e.g. K=3 with two 4-byte sub-symbols puts piece 1 of m=2 at 12+8=20,
        // and at 4 in the symbol.
        fn(k * in_symbol + m * size, in_symbol, size);
        in_symbol += size;
    }
}

void Layout::read_symbol(std::span<const std::uint8_t> object, std::uint32_t sbn, std::uint32_t m,
                         std::uint8_t* out) const {
    const std::uint64_t base = block_offset(sbn);
    const std::uint64_t f = object.size();
    for_each_piece(sbn, m, [&](std::uint64_t at, std::uint64_t pos, std::uint64_t size) {
        const std::uint64_t from = base + at;
        // A piece starting at or past the end copies nothing, and the rest of it is zero-filled.
        const std::uint64_t have = from >= f ? 0 : std::min(size, f - from);
        if (have) std::memcpy(out + pos, object.data() + from, have);
        if (have < size) std::memset(out + pos + have, 0, size - have);
    });
}

void Layout::write_symbol(std::span<std::uint8_t> block, std::uint32_t sbn, std::uint32_t m,
                          const std::uint8_t* in) const {
    const std::uint64_t len = block.size();
    for_each_piece(sbn, m, [&](std::uint64_t at, std::uint64_t pos, std::uint64_t size) {
        // Pieces past the block are skipped and a piece crossing its end is cut short.
        if (at >= len) return;
        std::memcpy(block.data() + at, in + pos, std::min(size, len - at));
    });
}

}  // namespace raptorq::detail
