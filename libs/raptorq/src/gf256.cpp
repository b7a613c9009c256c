#include "gf256.hpp"

#include <cstring>

namespace raptorq::detail {

namespace {

struct MulTable {
    std::array<std::array<std::uint8_t, 256>, 256> row{};
};

constexpr MulTable make_mul_table() {
    MulTable t;
    for (unsigned c = 0; c < 256; ++c)
        for (unsigned x = 0; x < 256; ++x)
            t.row[c][x] = gf_mul(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(x));
    return t;
}

constexpr MulTable kMul = make_mul_table();

}  // namespace

void symbol_xor(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, dst + i, 8);
        std::memcpy(&b, src + i, 8);
        a ^= b;
        std::memcpy(dst + i, &a, 8);
    }
    for (; i < n; ++i) dst[i] ^= src[i];
}

void symbol_fma(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t c, std::size_t n) {
    if (c == 0) return;
    if (c == 1) return symbol_xor(dst, src, n);
    const auto& m = kMul.row[c];
    for (std::size_t i = 0; i < n; ++i) dst[i] ^= m[src[i]];
}

void symbol_scale(std::uint8_t* dst, std::uint8_t c, std::size_t n) {
    if (c == 1) return;
    if (c == 0) {
        std::memset(dst, 0, n);
        return;
    }
    const auto& m = kMul.row[c];
    for (std::size_t i = 0; i < n; ++i) dst[i] = m[dst[i]];
}

const char* symbol_kernel_name() { return "portable"; }

}  // namespace raptorq::detail
