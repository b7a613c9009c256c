/*
 * Byte-wise field arithmetic over symbol buffers: XOR, multiply-and-add, scaling, a doubling
 * chain, and expanding a bitset into bytes. Product tables are computed at compile time from
 * gf_mul. Each operation has three kernel tiers: portable table lookups, AVX2 nibble shuffles, and
 * AVX-512 with GFNI affine transforms. detect_kernels lists the tiers the CPU supports, and
 * active() fixes the last of them on first use. The public symbol_* functions all dispatch through
 * active(), while xor_bits_as_bytes chooses its own kernel separately.
 */
#include "gf256.hpp"

#include <immintrin.h>

#include <cstring>

namespace raptorq::detail {

namespace {

// row[c][x] holds c*x for all 256 by 256 pairs, and is used by the portable kernels and the vector
// tails.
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

// Products of c with every low nibble and every high nibble, for byte
// shuffles: c*x = lo[x & 15] ^ hi[x >> 4].
struct NibbleTables {
    // Aligned because fma_avx2 and scale_avx2 fetch each 16-byte row with the aligned
    // _mm_load_si128; since every row is 16 bytes, every row stays aligned.
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> lo{};
    alignas(16) std::array<std::array<std::uint8_t, 16>, 256> hi{};
};

// For example, for x = 0x37, c*x = lo[c][7] ^ hi[c][3], because 0x37 = 0x07 ^ 0x30 and the product
// distributes over XOR.
constexpr NibbleTables make_nibble_tables() {
    NibbleTables t;
    for (unsigned c = 0; c < 256; ++c)
        for (unsigned x = 0; x < 16; ++x) {
            t.lo[c][x] = gf_mul(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(x));
            t.hi[c][x] = gf_mul(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(x << 4));
        }
    return t;
}

constexpr NibbleTables kNibble = make_nibble_tables();

// Multiplication by c as an 8x8 bit matrix for the GFNI affine instruction:
// byte 7 - i holds the input bits that make up output bit i.
constexpr std::array<std::uint64_t, 256> make_affine_matrices() {
    // This relies on the same linearity: c*x is the XOR of c*(1<<k) over the set bits k of x, so
    // output bit i depends on exactly the input bits recorded in row.
    std::array<std::uint64_t, 256> m{};
    for (unsigned c = 0; c < 256; ++c) {
        std::uint64_t q = 0;
        for (unsigned i = 0; i < 8; ++i) {
            std::uint64_t row = 0;
            for (unsigned k = 0; k < 8; ++k)
                if ((gf_mul(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(1u << k)) >> i) & 1) row |= 1u << k;
            q |= row << (8 * (7 - i));
        }
        m[c] = q;
    }
    return m;
}

constexpr std::array<std::uint64_t, 256> kAffine = make_affine_matrices();

// Portable kernels.

void xor_portable(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    // Works on 8 bytes at a time through memcpy, which needs no alignment; the last n % 8 bytes
    // are done one at a time.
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

void fma_tail(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t c, std::size_t n) {
    // Needs no special case for c of 0 or 1, since the table row already gives those products. It
    // is the whole portable kernel as well as the tail of the vector ones.
    const auto& m = kMul.row[c];
    for (std::size_t i = 0; i < n; ++i) dst[i] ^= m[src[i]];
}

void scale_tail(std::uint8_t* dst, std::uint8_t c, std::size_t n) {
    const auto& m = kMul.row[c];
    for (std::size_t i = 0; i < n; ++i) dst[i] = m[dst[i]];
}

void fma_portable(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t c, std::size_t n) {
    fma_tail(dst, src, c, n);
}

void scale_portable(std::uint8_t* dst, std::uint8_t c, std::size_t n) { scale_tail(dst, c, n); }

void chain_portable(std::uint8_t* z, const std::uint8_t* x, std::uint8_t* a, std::uint8_t* b, std::size_t n) {
    // For each byte, z becomes 2*z, XORed with x when x is given, and the new z is then XORed into
    // a and b when they are given. Null pointers skip those steps.
    const auto& m = kMul.row[2];
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t v = m[z[i]];
        if (x) v ^= x[i];
        z[i] = v;
        if (a) a[i] ^= v;
        if (b) b[i] ^= v;
    }
}

// AVX2: 32 bytes at a time, products by nibble shuffles.

__attribute__((target("avx2"))) void xor_avx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    // Runs in 64-byte steps, then one 32-byte step, and leaves the remaining bytes to the portable
    // loop.
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i + 32));
        const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_xor_si256(a0, b0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), _mm256_xor_si256(a1, b1));
    }
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_xor_si256(a, b));
    }
    xor_portable(dst + i, src + i, n - i);
}

__attribute__((target("avx2"))) inline __m256i mul_avx2(__m256i x, __m256i lo, __m256i hi, __m256i mask) {
    // The 64-bit shift moves bits across byte borders, but the 0x0f mask throws away everything a
    // byte takes in from its neighbour, leaving just its own high nibble.
    const __m256i l = _mm256_shuffle_epi8(lo, _mm256_and_si256(x, mask));
    const __m256i h = _mm256_shuffle_epi8(hi, _mm256_and_si256(_mm256_srli_epi64(x, 4), mask));
    return _mm256_xor_si256(l, h);
}

__attribute__((target("avx2"))) void fma_avx2(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t c,
                                              std::size_t n) {
    // Multiplying by 0 adds nothing, and multiplying by 1 is a plain XOR, which is cheaper than
    // the shuffles.
    if (c == 0) return;
    if (c == 1) return xor_avx2(dst, src, n);
    const __m256i lo =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kNibble.lo[c].data())));
    const __m256i hi =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kNibble.hi[c].data())));
    const __m256i mask = _mm256_set1_epi8(0x0f);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_xor_si256(d, mul_avx2(x, lo, hi, mask)));
    }
    fma_tail(dst + i, src + i, c, n - i);
}

__attribute__((target("avx2"))) void scale_avx2(std::uint8_t* dst, std::uint8_t c, std::size_t n) {
    // Scaling by 1 changes nothing, and scaling by 0 clears the buffer.
    if (c == 1) return;
    if (c == 0) {
        std::memset(dst, 0, n);
        return;
    }
    const __m256i lo =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kNibble.lo[c].data())));
    const __m256i hi =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kNibble.hi[c].data())));
    const __m256i mask = _mm256_set1_epi8(0x0f);
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), mul_avx2(x, lo, hi, mask));
    }
    scale_tail(dst + i, c, n - i);
}

__attribute__((target("avx2"))) void chain_avx2(std::uint8_t* z, const std::uint8_t* x, std::uint8_t* a,
                                                std::uint8_t* b, std::size_t n) {
    const __m256i poly = _mm256_set1_epi8(0x1d);
    // Used in a signed compare: a byte below zero has its top bit set, which is the bit the
    // doubling pushes out.
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(z + i));
        // Doubling: shift left, and fold the carried-out bit back as 0x1d.
        __m256i d = _mm256_xor_si256(_mm256_add_epi8(v, v), _mm256_and_si256(_mm256_cmpgt_epi8(zero, v), poly));
        if (x) d = _mm256_xor_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(z + i), d);
        if (a) {
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + i), _mm256_xor_si256(t, d));
        }
        if (b) {
            const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + i), _mm256_xor_si256(t, d));
        }
    }
    // The tail pointers are offset by i, and the optional ones stay null when they were null.
    chain_portable(z + i, x ? x + i : nullptr, a ? a + i : nullptr, b ? b + i : nullptr, n - i);
}

// AVX-512 with GFNI: 64 bytes at a time, products by one affine instruction.

#define RAPTORQ_AVX512 __attribute__((target("avx512f,avx512bw,gfni")))

RAPTORQ_AVX512 void xor_avx512(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    // Runs in 128-byte steps, then masked 64-byte steps with no scalar tail. With 20 bytes left,
    // the mask is the low 20 bits. The ternary avoids a shift by 64, which C++ leaves undefined.
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const __m512i a0 = _mm512_loadu_si512(dst + i);
        const __m512i a1 = _mm512_loadu_si512(dst + i + 64);
        const __m512i b0 = _mm512_loadu_si512(src + i);
        const __m512i b1 = _mm512_loadu_si512(src + i + 64);
        _mm512_storeu_si512(dst + i, _mm512_xor_si512(a0, b0));
        _mm512_storeu_si512(dst + i + 64, _mm512_xor_si512(a1, b1));
    }
    if (i < n) {
        for (; i < n; i += 64) {
            const __mmask64 m = n - i >= 64 ? ~__mmask64{0} : (__mmask64{1} << (n - i)) - 1;
            const __m512i a = _mm512_maskz_loadu_epi8(m, dst + i);
            const __m512i b = _mm512_maskz_loadu_epi8(m, src + i);
            _mm512_mask_storeu_epi8(dst + i, m, _mm512_xor_si512(a, b));
        }
    }
}

RAPTORQ_AVX512 void fma_avx512(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t c, std::size_t n) {
    if (c == 0) return;
    if (c == 1) return xor_avx512(dst, src, n);
    // The matrix for c is copied into every 64-bit lane, and gf2p8affine applies it to each byte
    // with a zero constant, which gives c*x.
    const __m512i a = _mm512_set1_epi64(static_cast<long long>(kAffine[c]));
    for (std::size_t i = 0; i < n; i += 64) {
        const __mmask64 m = n - i >= 64 ? ~__mmask64{0} : (__mmask64{1} << (n - i)) - 1;
        const __m512i x = _mm512_maskz_loadu_epi8(m, src + i);
        const __m512i d = _mm512_maskz_loadu_epi8(m, dst + i);
        _mm512_mask_storeu_epi8(dst + i, m, _mm512_xor_si512(d, _mm512_gf2p8affine_epi64_epi8(x, a, 0)));
    }
}

RAPTORQ_AVX512 void scale_avx512(std::uint8_t* dst, std::uint8_t c, std::size_t n) {
    if (c == 1) return;
    if (c == 0) {
        std::memset(dst, 0, n);
        return;
    }
    const __m512i a = _mm512_set1_epi64(static_cast<long long>(kAffine[c]));
    for (std::size_t i = 0; i < n; i += 64) {
        const __mmask64 m = n - i >= 64 ? ~__mmask64{0} : (__mmask64{1} << (n - i)) - 1;
        const __m512i x = _mm512_maskz_loadu_epi8(m, dst + i);
        _mm512_mask_storeu_epi8(dst + i, m, _mm512_gf2p8affine_epi64_epi8(x, a, 0));
    }
}

RAPTORQ_AVX512 void chain_avx512(std::uint8_t* z, const std::uint8_t* x, std::uint8_t* a, std::uint8_t* b,
                                 std::size_t n) {
    // Doubles through the affine matrix for c = 2, where the AVX2 chain uses a shift and fold
    // instead.
    const __m512i two = _mm512_set1_epi64(static_cast<long long>(kAffine[2]));
    for (std::size_t i = 0; i < n; i += 64) {
        const __mmask64 m = n - i >= 64 ? ~__mmask64{0} : (__mmask64{1} << (n - i)) - 1;
        __m512i d = _mm512_gf2p8affine_epi64_epi8(_mm512_maskz_loadu_epi8(m, z + i), two, 0);
        if (x) d = _mm512_xor_si512(d, _mm512_maskz_loadu_epi8(m, x + i));
        _mm512_mask_storeu_epi8(z + i, m, d);
        if (a) _mm512_mask_storeu_epi8(a + i, m, _mm512_xor_si512(_mm512_maskz_loadu_epi8(m, a + i), d));
        if (b) _mm512_mask_storeu_epi8(b + i, m, _mm512_xor_si512(_mm512_maskz_loadu_epi8(m, b + i), d));
    }
}

RAPTORQ_AVX512 void bits_avx512(std::uint8_t* dst, const std::uint64_t* bits, std::size_t n) {
    // Bit j of bits XORs 1 into byte j of dst. The mask keeps the last, partial word from touching
    // bytes at n or beyond; for n = 70, the second step uses only bits[1] & 0x3f.
    const __m512i one = _mm512_set1_epi8(1);
    for (std::size_t i = 0; i < n; i += 64) {
        const __mmask64 m = n - i >= 64 ? ~__mmask64{0} : (__mmask64{1} << (n - i)) - 1;
        const __m512i d = _mm512_maskz_loadu_epi8(m, dst + i);
        const __m512i b = _mm512_maskz_mov_epi8(bits[i / 64] & m, one);
        _mm512_mask_storeu_epi8(dst + i, m, _mm512_xor_si512(d, b));
    }
}

void bits_portable(std::uint8_t* dst, const std::uint64_t* bits, std::size_t n) {
    // Visits only the set bits, finding each with ctz and clearing it with b & (b - 1). Bits at
    // index n or above in the last word are ignored. It reads ceil(n / 64) words.
    for (std::size_t w = 0; w * 64 < n; ++w) {
        std::uint64_t b = bits[w];
        while (b) {
            const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(b));
            if (i < n) dst[i] ^= 1;
            b &= b - 1;
        }
    }
}

using BitsFn = void (*)(std::uint8_t*, const std::uint64_t*, std::size_t);

// Needs only the AVX-512 byte operations and no GFNI, so it is chosen apart from the kernel list.
BitsFn pick_bits() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) return bits_avx512;
    return bits_portable;
}

std::vector<SymbolKernels> detect_kernels() {
    // The entries go in from slowest to fastest, and active() takes back(). The portable entry is
    // always present, so back() always has an element.
    std::vector<SymbolKernels> k{{"portable", xor_portable, fma_portable, scale_portable, chain_portable}};
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) k.push_back({"avx2", xor_avx2, fma_avx2, scale_avx2, chain_avx2});
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("gfni"))
        k.push_back({"avx512-gfni", xor_avx512, fma_avx512, scale_avx512, chain_avx512});
    return k;
}

const SymbolKernels& active() {
    // A function-local static copy, so the choice is made once, in a thread-safe way, on first
    // use, and every later call uses the same kernels.
    static const SymbolKernels k = available_kernels().back();
    return k;
}

}  // namespace

const std::vector<SymbolKernels>& available_kernels() {
    // Never destroyed: detached threads may still be solving while the
    // process exits and runs the destructors of statics.
    static const std::vector<SymbolKernels>& k = *new std::vector<SymbolKernels>(detect_kernels());
    return k;
}

void symbol_xor(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) { active().xor_into(dst, src, n); }

void symbol_fma(std::uint8_t* dst, const std::uint8_t* src, std::uint8_t c, std::size_t n) {
    active().fma(dst, src, c, n);
}

void symbol_scale(std::uint8_t* dst, std::uint8_t c, std::size_t n) { active().scale(dst, c, n); }

void symbol_chain(std::uint8_t* z, const std::uint8_t* x, std::uint8_t* a, std::uint8_t* b, std::size_t n) {
    active().chain(z, x, a, b, n);
}

// Chooses the kernel on the first call and keeps it after that.
void xor_bits_as_bytes(std::uint8_t* dst, const std::uint64_t* bits, std::size_t n) {
    static const BitsFn fn = pick_bits();
    fn(dst, bits, n);
}

// Gives the name of the chosen kernel set, such as "avx2", as listed in detect_kernels.
const char* symbol_kernel_name() { return active().name; }

}  // namespace raptorq::detail
