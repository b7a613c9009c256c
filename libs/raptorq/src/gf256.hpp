#pragma once

// Arithmetic in GF(256) with the field polynomial x^8 + x^4 + x^3 + x^2 + 1,
// and the symbol operations built on it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace raptorq::detail {

struct GfTables {
    std::array<std::uint8_t, 510> exp{};
    std::array<std::uint8_t, 256> log{};  // log[0] unused
};

constexpr GfTables make_gf_tables() {
    GfTables t;
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        t.exp[i] = static_cast<std::uint8_t>(x);
        t.exp[i + 255] = static_cast<std::uint8_t>(x);
        t.log[x] = static_cast<std::uint8_t>(i);
        x <<= 1;
        if (x & 0x100) x ^= 0x11D;
    }
    return t;
}

inline constexpr GfTables kGf = make_gf_tables();

constexpr std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return kGf.exp[kGf.log[a] + kGf.log[b]];
}

constexpr std::uint8_t gf_inv(std::uint8_t a) {  // a != 0
    return kGf.exp[255 - kGf.log[a]];
}

constexpr std::uint8_t gf_div(std::uint8_t a, std::uint8_t b) {  // b != 0
    if (a == 0) return 0;
    return kGf.exp[kGf.log[a] + 255 - kGf.log[b]];
}

// alpha^i for 0 <= i < 255.
constexpr std::uint8_t gf_alpha_pow(unsigned i) { return kGf.exp[i % 255]; }

// One implementation of the symbol operations.
struct SymbolKernels {
    const char* name;
    void (*xor_into)(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
    void (*fma)(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t c, std::size_t n);
    void (*scale)(std::uint8_t* dst, std::uint8_t c, std::size_t n);
    // z = alpha * z + x, then a ^= z and b ^= z; x, a and b may be null.
    void (*chain)(std::uint8_t* z, const std::uint8_t* x, std::uint8_t* a, std::uint8_t* b, std::size_t n);
};

// Every implementation this processor can run, the portable one first and
// the one in use last.
const std::vector<SymbolKernels>& available_kernels();

// dst ^= src
void symbol_xor(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
// dst ^= c * src
void symbol_fma(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t c, std::size_t n);
// dst = c * dst
void symbol_scale(std::uint8_t* dst, std::uint8_t c, std::size_t n);

// One step of a running sum z_j = alpha * z_{j-1} + x_j added into a and b.
void symbol_chain(std::uint8_t* z, const std::uint8_t* x, std::uint8_t* a, std::uint8_t* b, std::size_t n);

// dst[i] ^= bit i of bits, for i < n (bits packed 64 to a word).
void xor_bits_as_bytes(std::uint8_t* dst, const std::uint64_t* bits, std::size_t n);

// Name of the symbol-arithmetic kernel chosen for this processor.
const char* symbol_kernel_name();

}  // namespace raptorq::detail
