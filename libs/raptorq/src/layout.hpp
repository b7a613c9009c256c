#pragma once

// How an object is cut into source blocks, and each block into sub-blocks:
// source symbol m of a block is the concatenation of the m-th sub-symbol of
// every sub-block, so with more than one sub-block a symbol is not a
// contiguous run of the object.

#include <cstdint>
#include <span>

#include "raptorq/raptorq.hpp"

namespace raptorq::detail {

struct Partition {
    std::uint32_t large = 0, small = 0, large_count = 0, small_count = 0;
};

// Partition[I, J]: J parts as equal as possible, the larger ones first.
constexpr Partition partition(std::uint64_t i, std::uint32_t j) {
    Partition p;
    p.large = static_cast<std::uint32_t>((i + j - 1) / j);
    p.small = static_cast<std::uint32_t>(i / j);
    p.large_count = static_cast<std::uint32_t>(i - std::uint64_t{p.small} * j);
    p.small_count = j - p.large_count;
    return p;
}

class Layout {
public:
    explicit Layout(const Oti& oti);

    std::uint32_t blocks() const { return oti_.source_blocks; }
    std::uint32_t symbol_size() const { return oti_.symbol_size; }
    std::uint64_t transfer_length() const { return oti_.transfer_length; }
    std::uint32_t block_symbols(std::uint32_t sbn) const {
        return sbn < blocks_.large_count ? blocks_.large : blocks_.small;
    }
    std::uint64_t block_offset(std::uint32_t sbn) const;
    // Bytes of the object that belong to block sbn (the last may be short).
    std::uint64_t block_length(std::uint32_t sbn) const;

    // Source symbol m of block sbn, read from the whole object (zero padded
    // past its end), into out (T bytes).
    void read_symbol(std::span<const std::uint8_t> object, std::uint32_t sbn, std::uint32_t m, std::uint8_t* out) const;
    // Writes source symbol m into the bytes of block sbn alone (block_length
    // bytes), dropping what falls past the end.
    void write_symbol(std::span<std::uint8_t> block, std::uint32_t sbn, std::uint32_t m, const std::uint8_t* in) const;

private:
    template <typename Fn>
    void for_each_piece(std::uint32_t sbn, std::uint32_t m, Fn&& fn) const;

    Oti oti_;
    Partition blocks_;
    Partition subs_;  // in units of Al
};

}  // namespace raptorq::detail
