/*
 * Builds, checks, encodes and decodes the 12-byte object transmission information and the 4-byte
 * payload ID. make_oti derives the block count Z and sub-block count N from the object size,
 * symbol size, alignment, a minimum sub-symbol size and a working-memory bound. Its result,
 * parse_oti's result and validate_oti's argument all pass through the same check. Multi-byte
 * fields are big-endian.
 */
#include <algorithm>

#include "block_params.hpp"
#include "raptorq/raptorq.hpp"
#include "tables.hpp"

namespace raptorq {

namespace {

constexpr std::uint64_t kMaxTransferLength = 946270874880ull;

std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// Largest K' of the systematic index table not above `bound`, or 0.
std::uint32_t largest_k_prime(std::uint64_t bound) {
    std::uint32_t best = 0;
    for (const auto& e : detail::kSystematic) {
        // The loop stops at the first entry above bound, so it returns the largest K' only if the
        // table is in ascending order; it returns 0 when even the first entry is too big.
        if (e.k_prime > bound) break;
        best = e.k_prime;
    }
    return best;
}

// The zero tests come before the modulo and divisions that use those fields as divisors.
Result<void> check(const Oti& o) {
    if (o.transfer_length == 0) return std::unexpected(Error::Kind::EmptyObject);
    if (o.transfer_length > kMaxTransferLength) return std::unexpected(Error::Kind::TransferLengthTooLarge);
    if (o.symbol_size == 0) return std::unexpected(Error::Kind::ZeroSymbolSize);
    if (o.alignment == 0) return std::unexpected(Error::Kind::ZeroAlignment);
    if (o.symbol_size % o.alignment != 0) return std::unexpected(Error::Kind::SymbolSizeNotAligned);
    if (o.source_blocks == 0) return std::unexpected(Error::Kind::ZeroSourceBlocks);
    if (o.sub_blocks == 0) return std::unexpected(Error::Kind::ZeroSubBlocks);
    // Each sub-block needs at least one alignment unit of every symbol.
    if (o.sub_blocks > o.symbol_size / o.alignment) return std::unexpected(Error::Kind::TooManySubBlocks);
    const std::uint64_t kt = ceil_div(o.transfer_length, o.symbol_size);
    if (o.source_blocks > kt) return std::unexpected(Error::Kind::MoreBlocksThanSymbols);
    // The largest block, ceil(Kt/Z) symbols, must not exceed the largest K' in the table.
    if (ceil_div(kt, o.source_blocks) > detail::kMaxKPrime) return std::unexpected(Error::Kind::BlocksTooLarge);
    return {};
}

}  // namespace

// Bytes 0 to 4 hold the low 40 bits of F, and byte 5 is zero. T then takes two bytes, Z one, N two
// and Al one, matching the positions parse_oti reads.
std::array<std::uint8_t, 12> Oti::serialize() const {
    const std::uint64_t f = transfer_length;
    return {static_cast<std::uint8_t>(f >> 32),
            static_cast<std::uint8_t>(f >> 24),
            static_cast<std::uint8_t>(f >> 16),
            static_cast<std::uint8_t>(f >> 8),
            static_cast<std::uint8_t>(f),
            0,
            static_cast<std::uint8_t>(symbol_size >> 8),
            static_cast<std::uint8_t>(symbol_size),
            source_blocks,
            static_cast<std::uint8_t>(sub_blocks >> 8),
            static_cast<std::uint8_t>(sub_blocks),
            alignment};
}

Result<Oti> make_oti(std::uint64_t transfer_length, std::uint16_t symbol_size, std::uint8_t alignment,
                     std::uint32_t sub_symbol_size, std::uint64_t working_memory) {
    if (transfer_length == 0) return std::unexpected(Error::Kind::EmptyObject);
    if (transfer_length > kMaxTransferLength) return std::unexpected(Error::Kind::TransferLengthTooLarge);
    if (symbol_size == 0 || alignment == 0 || symbol_size % alignment != 0)
        return std::unexpected(Error::Kind::BadSymbolSize);
    if (sub_symbol_size == 0) return std::unexpected(Error::Kind::ZeroSubSymbolSize);
    const std::uint64_t t = symbol_size, al = alignment;
    const std::uint64_t kt = ceil_div(transfer_length, t);
    // n_max is the most sub-blocks that keep each sub-symbol at least sub_symbol_size*Al bytes;
    // e.g. T=1024, Al=4, sub_symbol_size=8 gives 1024/32=32.
    const std::uint64_t n_max = t / (std::uint64_t{sub_symbol_size} * al);
    if (n_max == 0) return std::unexpected(Error::Kind::SymbolSizeBelowSubSymbol);
    // kl(n) is the largest K' whose block fits in working_memory when each symbol is cut into n
    // sub-blocks, each ceil(T/(Al*n)) alignment units wide.
    auto kl = [&](std::uint64_t n) { return largest_k_prime(working_memory / (al * ceil_div(t, al * n))); };
    const std::uint64_t kl_max = kl(n_max);
    if (kl_max == 0) return std::unexpected(Error::Kind::WorkingMemoryTooSmall);
    // Fewest blocks such that none exceeds kl_max symbols; e.g. Kt=10 and kl_max=4 give Z=3.
    const std::uint64_t z = ceil_div(kt, kl_max);
    if (z > 255) return std::unexpected(Error::Kind::TooManySourceBlocks);
    std::uint64_t n = 1;
    while (ceil_div(kt, z) > kl(n)) ++n;
    Oti o;
    o.transfer_length = transfer_length;
    o.symbol_size = symbol_size;
    o.source_blocks = static_cast<std::uint8_t>(z);
    o.sub_blocks = static_cast<std::uint16_t>(n);
    o.alignment = alignment;
    if (auto ok = check(o); !ok) return std::unexpected(ok.error());
    return o;
}

Result<Oti> parse_oti(std::span<const std::uint8_t> b) {
    if (b.size() != 12) return std::unexpected(Error::Kind::WrongOtiLength);
    Oti o;
    o.transfer_length = (std::uint64_t{b[0]} << 32) | (std::uint64_t{b[1]} << 24) | (std::uint64_t{b[2]} << 16) |
                        (std::uint64_t{b[3]} << 8) | b[4];
    // Byte 5 is not read.
    o.symbol_size = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    o.source_blocks = b[8];
    o.sub_blocks = static_cast<std::uint16_t>((b[9] << 8) | b[10]);
    o.alignment = b[11];
    if (auto ok = check(o); !ok) return std::unexpected(ok.error());
    return o;
}

Result<void> validate_oti(const Oti& oti) { return check(oti); }

std::array<std::uint8_t, 4> PayloadId::serialize() const {
    // The SBN takes one byte, then the low 24 bits of esi follow in three bytes.
    return {sbn, static_cast<std::uint8_t>(esi >> 16), static_cast<std::uint8_t>(esi >> 8),
            static_cast<std::uint8_t>(esi)};
}

PayloadId PayloadId::parse(std::span<const std::uint8_t, 4> b) {
    return {b[0], (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3]};
}

}  // namespace raptorq
