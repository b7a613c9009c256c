#pragma once

// Per-block code parameters derived from K, and the generators that say
// which intermediate symbols make up each encoding symbol.

#include <cstdint>
#include <vector>

namespace raptorq::detail {

constexpr std::uint32_t kMaxKPrime = 56403;

struct BlockParams {
    std::uint32_t k = 0;  // source symbols actually in the block
    std::uint32_t k_prime = 0;  // K' with padding
    std::uint32_t j = 0;  // systematic index J(K')
    std::uint32_t s = 0;  // LDPC symbols
    std::uint32_t h = 0;  // HDPC symbols
    std::uint32_t w = 0;  // LT symbols
    std::uint32_t l = 0;  // intermediate symbols, K' + S + H
    std::uint32_t p = 0;  // PI symbols, L - W
    std::uint32_t p1 = 0;  // smallest prime >= P
    std::uint32_t b = 0;  // LT symbols that are not LDPC, W - S
};

// Parameters for a block of k source symbols (1 <= k <= kMaxKPrime).
BlockParams block_params(std::uint32_t k);

// Rand[y, i, m]
std::uint32_t rand(std::uint32_t y, std::uint32_t i, std::uint32_t m);

// Deg[v] for the given W.
std::uint32_t degree(std::uint32_t v, std::uint32_t w);

struct Tuple {
    std::uint32_t d, a, b, d1, a1, b1;
};

// Tuple[K', X] for the internal symbol id x.
Tuple tuple(const BlockParams& bp, std::uint32_t x);

// Columns (intermediate-symbol indices) summed to form the encoding symbol
// with internal id x: its LT columns in generation order, then its PI
// columns (a column met twice cancels out).
void encoding_columns(const BlockParams& bp, std::uint32_t x, std::vector<std::uint32_t>& out);

// Columns of each of the S LDPC constraint rows, ascending, including the
// row's own LDPC column B + i.
std::vector<std::vector<std::uint32_t>> ldpc_rows(const BlockParams& bp);

// Internal symbol id of an encoding symbol id.
constexpr std::uint32_t isi_of(const BlockParams& bp, std::uint32_t esi) {
    return esi < bp.k ? esi : esi + (bp.k_prime - bp.k);
}

}  // namespace raptorq::detail
