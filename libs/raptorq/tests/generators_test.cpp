// Field arithmetic, the RFC tables and the generators of the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "block_params.hpp"
#include "gf256.hpp"
#include "tables.hpp"

namespace raptorq::detail {
namespace {

// The first entries are successive powers of 2 until 128 doubles past eight bits and is reduced to
// 29. exp[255] wraps back to 1. exp[509] equals exp[254], which shows the table runs on past 255,
// so log a + log b (at most 508) can index it without a modulo.
TEST(Gf256, ExpAndLogTablesMatchTheRfc) {
    const std::uint8_t exp_start[] = {1, 2, 4, 8, 16, 32, 64, 128, 29, 58, 116, 232, 205, 135, 19, 38, 76, 152, 45, 90};
    for (std::size_t i = 0; i < std::size(exp_start); ++i) EXPECT_EQ(kGf.exp[i], exp_start[i]) << i;
    EXPECT_EQ(kGf.exp[254], 142);
    EXPECT_EQ(kGf.exp[255], 1);
    EXPECT_EQ(kGf.exp[509], 142);
    // OCT_LOG[1..17]
    const std::uint8_t log_start[] = {0, 1, 25, 2, 50, 26, 198, 3, 223, 51, 238, 27, 104, 199, 75, 4, 100};
    for (std::size_t i = 0; i < std::size(log_start); ++i) EXPECT_EQ(kGf.log[i + 1], log_start[i]) << i + 1;
    EXPECT_EQ(kGf.log[255], 175);
}

// For every nonzero element, inverse and division give 1, 1 is the identity and 0 annihilates.
TEST(Gf256, FieldLaws) {
    for (unsigned a = 1; a < 256; ++a) {
        const auto x = static_cast<std::uint8_t>(a);
        EXPECT_EQ(gf_mul(x, gf_inv(x)), 1) << a;
        EXPECT_EQ(gf_div(x, x), 1) << a;
        EXPECT_EQ(gf_mul(x, 1), x);
        EXPECT_EQ(gf_mul(x, 0), 0);
    }
    // Multiplication distributes over addition (xor) and matches shift-and-reduce.
    auto slow_mul = [](unsigned a, unsigned b) {
        unsigned r = 0;
        for (; b; b >>= 1, a = (a << 1) ^ ((a & 0x80) ? 0x11D : 0))
            if (b & 1) r ^= a;
        return static_cast<std::uint8_t>(r & 0xff);
    };
    // Steps of 7 and 3 sample the whole 256 by 256 grid. The second check is distributivity
    // against a fixed term.
    for (unsigned a = 0; a < 256; a += 7)
        for (unsigned b = 0; b < 256; b += 3) {
            EXPECT_EQ(gf_mul(a, b), slow_mul(a, b)) << a << "*" << b;
            EXPECT_EQ(gf_mul(a, b ^ 0x5a), gf_mul(a, b) ^ gf_mul(a, 0x5a));
        }
}

// The lengths sit on both sides of 16, 32 and 64 byte multiples, and 0 checks the empty case. The
// destination starts one byte in and the source three bytes in, so no run is aligned. The
// destination has spare bytes before and after, which catch any write outside [1, n + 1).
TEST(Gf256, EveryKernelAgreesWithScalarArithmetic) {
    ASSERT_FALSE(available_kernels().empty());
    for (const SymbolKernels& k : available_kernels()) {
        for (std::size_t n : {0u, 1u, 7u, 16u, 31u, 32u, 63u, 64u, 65u, 100u, 127u, 200u, 1280u, 1283u}) {
            // Offsets make the rows unaligned.
            std::vector<std::uint8_t> src(n + 3), dst(n + 5);
            for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 37 + 11);
            for (std::size_t i = 0; i < dst.size(); ++i) dst[i] = static_cast<std::uint8_t>(i * 91 + 5);
            // Coefficients 0 and 1 are the cases a kernel might shortcut.
            for (unsigned c : {0u, 1u, 2u, 0x53u, 0x8eu, 0xffu}) {
                auto fma = dst, scale = dst, x = dst;
                k.fma(fma.data() + 1, src.data() + 3, static_cast<std::uint8_t>(c), n);
                k.scale(scale.data() + 1, static_cast<std::uint8_t>(c), n);
                k.xor_into(x.data() + 1, src.data() + 3, n);
                for (std::size_t i = 0; i < dst.size(); ++i) {
                    const bool in = i >= 1 && i < n + 1;
                    // Destination byte i pairs with source byte i - 1 + 3, hence src[i + 2].
                    // Outside the run s is 0, so every check reduces to the untouched byte.
                    const std::uint8_t s = in ? src[i + 2] : 0;
                    ASSERT_EQ(fma[i], in ? dst[i] ^ gf_mul(c, s) : dst[i])
                        << k.name << " n=" << n << " c=" << c << " i=" << i;
                    ASSERT_EQ(scale[i], in ? gf_mul(c, dst[i]) : dst[i]) << k.name << " n=" << n << " c=" << c;
                    ASSERT_EQ(x[i], dst[i] ^ s) << k.name << " n=" << n;
                }
            }
        }
    }
    // The kernel the library reports in use is the last one listed.
    EXPECT_STREQ(symbol_kernel_name(), available_kernels().back().name);
}

// chain sets z = 2 * z ^ x and then xors the new z into a and b. A null pointer drops x, a or b.
// The three low bits of `with` enumerate all eight combinations. The expected values come from the
// original z, so the kernel must finish updating z before a and b see it.
TEST(Gf256, EveryKernelStepsTheRunningSum) {
    for (const SymbolKernels& k : available_kernels()) {
        for (std::size_t n : {1u, 31u, 32u, 64u, 100u, 1280u, 1283u}) {
            std::vector<std::uint8_t> z(n), x(n), a(n), b(n);
            for (std::size_t i = 0; i < n; ++i) {
                z[i] = static_cast<std::uint8_t>(i * 73 + 200);
                x[i] = static_cast<std::uint8_t>(i * 13 + 7);
                a[i] = static_cast<std::uint8_t>(i * 5 + 1);
                b[i] = static_cast<std::uint8_t>(i * 11 + 3);
            }
            for (int with = 0; with < 8; ++with) {
                auto z2 = z, a2 = a, b2 = b;
                k.chain(z2.data(), with & 1 ? x.data() : nullptr, with & 2 ? a2.data() : nullptr,
                        with & 4 ? b2.data() : nullptr, n);
                for (std::size_t i = 0; i < n; ++i) {
                    const std::uint8_t want = gf_mul(2, z[i]) ^ (with & 1 ? x[i] : 0);
                    ASSERT_EQ(z2[i], want) << k.name << " n=" << n << " i=" << i;
                    ASSERT_EQ(a2[i], with & 2 ? a[i] ^ want : a[i]) << k.name;
                    ASSERT_EQ(b2[i], with & 4 ? b[i] ^ want : b[i]) << k.name;
                }
            }
        }
    }
}

// Bit i, counted from the low end of each 64-bit word, xors 1 into byte i, and bytes from n on
// stay untouched. The 0x10 background makes each flip visible. The lengths cross the word
// boundaries at 64 and 128.
TEST(Gf256, BitsSpreadOntoBytes) {
    const std::uint64_t bits[3] = {0x8000000000000001ull, 0x0123456789abcdefull, ~0ull};
    for (std::size_t n : {0u, 1u, 63u, 64u, 65u, 130u, 192u}) {
        std::vector<std::uint8_t> dst(200, 0x10);
        xor_bits_as_bytes(dst.data(), bits, n);
        for (std::size_t i = 0; i < dst.size(); ++i) {
            const bool bit = i < n && ((bits[i / 64] >> (i % 64)) & 1);
            ASSERT_EQ(dst[i], bit ? 0x11 : 0x10) << n << " " << i;
        }
    }
}

TEST(Tables, SpotValuesMatchTheRfc) {
    EXPECT_EQ(kV0[0], 251291136u);
    EXPECT_EQ(kV0[1], 3952231631u);
    EXPECT_EQ(kV1[0], 807385413u);
    EXPECT_EQ(kV2[0], 1629829892u);
    EXPECT_EQ(kV3[0], 1191369816u);
    EXPECT_EQ(kV3[255], 3432275192u);
    // The table's first and last K' bound every block size.
    EXPECT_EQ(kSystematic.front().k_prime, 10u);
    EXPECT_EQ(kSystematic.back().k_prime, 56403u);
    struct Row {
        std::uint32_t k, j, s, h, w;
    };
    for (Row r : {Row{10, 254, 7, 10, 17}, Row{101, 562, 17, 10, 113}, Row{1002, 299, 59, 10, 1021},
                  Row{2701, 653, 101, 11, 2731}, Row{56403, 471, 907, 16, 56951}}) {
        const BlockParams bp = block_params(r.k);
        EXPECT_EQ(bp.k_prime, r.k);
        EXPECT_EQ(bp.j, r.j);
        EXPECT_EQ(bp.s, r.s);
        EXPECT_EQ(bp.h, r.h);
        EXPECT_EQ(bp.w, r.w);
    }
}

// K' is the smallest table entry not below K. For example, 11 gives 12, and 13 gives 18, so the
// table holds nothing from 13 to 17. Each entry must then satisfy L = K' + S + H, P = L - W and B
// = W - S, and P1 must be the smallest prime not below P.
TEST(BlockParams, KPrimeIsTheSmallestTableEntryNotBelowK) {
    struct Case {
        std::uint32_t k, k_prime;
    };
    for (Case c : {Case{1, 10}, Case{10, 10}, Case{11, 12}, Case{13, 18}, Case{1000, 1002}, Case{56403, 56403},
                   Case{55844, 56403}}) {
        EXPECT_EQ(block_params(c.k).k_prime, c.k_prime) << c.k;
    }
    for (const auto& e : kSystematic) {
        const BlockParams bp = block_params(e.k_prime);
        EXPECT_EQ(bp.l, bp.k_prime + bp.s + bp.h);
        EXPECT_EQ(bp.p, bp.l - bp.w);
        EXPECT_EQ(bp.b, bp.w - bp.s);
        EXPECT_GE(bp.p1, bp.p);
        // Trial division up to the square root of P1 proves P1 prime.
        for (std::uint32_t d = 2; d * d <= bp.p1; ++d) ASSERT_NE(bp.p1 % d, 0u) << "P1 not prime for K' " << e.k_prime;
        for (std::uint32_t q = bp.p; q < bp.p1; ++q) {
            // 0 and 1 are not counted as primes.
            bool prime = q >= 2;
            for (std::uint32_t d = 2; d * d <= q; ++d) prime = prime && q % d != 0;
            ASSERT_FALSE(prime) << "a smaller prime exists for K' " << e.k_prime;
        }
    }
}

// Byte k of y plus i, modulo 256, indexes table Vk, and the xor of the four entries is reduced
// modulo m. For y = 0x01020304 and i = 5, the bytes from the low end are 4, 3, 2 and 1, which give
// indices 9, 8, 7 and 6. For y = 0xFFFFFFFF and i = 2, each index is 257 mod 256 = 1.
TEST(Generators, RandPicksOneByteOfYPerTable) {
    EXPECT_EQ(rand(0, 0, 0xFFFFFFFFu), (kV0[0] ^ kV1[0] ^ kV2[0] ^ kV3[0]) % 0xFFFFFFFFu);
    // y = 0x01020304, i = 5: table indices 9, 8, 7, 6.
    EXPECT_EQ(rand(0x01020304u, 5, 1000003), (kV0[9] ^ kV1[8] ^ kV2[7] ^ kV3[6]) % 1000003);
    // Indices wrap modulo 256.
    EXPECT_EQ(rand(0xFFFFFFFFu, 2, 97), (kV0[1] ^ kV1[1] ^ kV2[1] ^ kV3[1]) % 97);
    // Whatever y and i are, the result stays below m.
    for (std::uint32_t y = 0; y < 1000; ++y) EXPECT_LT(rand(y * 7919, y % 256, 13), 13u);
}

TEST(Generators, DegreeFollowsTheDistributionTable) {
    struct Case {
        std::uint32_t v, w, d;
    };
    // With W = 1000 the listed v pairs are the exact edges between degrees 1, 2 and 3 and the last
    // two degrees, and the largest v gives 30. With W = 17 or 19 the degree is capped at W - 2,
    // giving 15 and 17.
    for (Case c : {Case{0, 1000, 1}, Case{5242, 1000, 1}, Case{5243, 1000, 2}, Case{529530, 1000, 2},
                   Case{529531, 1000, 3}, Case{1017661, 1000, 29}, Case{1017662, 1000, 30}, Case{1048575, 1000, 30},
                   Case{1048575, 17, 15}, Case{999999, 19, 17}}) {
        EXPECT_EQ(degree(c.v, c.w), c.d) << c.v << " W=" << c.w;
    }
}

// The ids are spread by a factor of 1013 so large internal ids are checked too. The bounds hold
// for every table size, including the largest.
TEST(Generators, TuplesStayInTheirRanges) {
    for (std::uint32_t k : {10u, 101u, 1002u, 56403u}) {
        const BlockParams bp = block_params(k);
        for (std::uint32_t x = 0; x < 3000; x += 7) {
            const Tuple t = tuple(bp, x * 1013);
            ASSERT_GE(t.d, 1u);
            ASSERT_LE(t.d, std::min(30u, bp.w - 2));
            ASSERT_GE(t.a, 1u);
            ASSERT_LT(t.a, bp.w);
            ASSERT_LT(t.b, bp.w);
            ASSERT_TRUE(t.d1 == 2 || t.d1 == 3);
            if (t.d >= 4) {
                ASSERT_EQ(t.d1, 2u);
            }
            ASSERT_GE(t.a1, 1u);
            ASSERT_LT(t.a1, bp.p1);
            ASSERT_LT(t.b1, bp.p1);
        }
    }
}

// The LT columns form an arithmetic run from b in steps of a modulo W. The PI columns start from
// b1 stepped by a1 modulo P1 until it falls below P. For example, the first PI column is W + b1
// after that walk. The PI columns must be d1 distinct columns in [W, L).
TEST(Generators, EncodingColumnsFollowTheTuple) {
    for (std::uint32_t k : {10u, 1002u}) {
        const BlockParams bp = block_params(k);
        std::vector<std::uint32_t> cols;
        for (std::uint32_t x = 0; x < 2000; ++x) {
            const Tuple t = tuple(bp, x);
            encoding_columns(bp, x, cols);
            ASSERT_EQ(cols.size(), t.d + t.d1);
            // LT columns: b, b + a, b + 2a, ... modulo W.
            for (std::uint32_t j = 0; j < t.d; ++j) ASSERT_EQ(cols[j], (t.b + std::uint64_t{j} * t.a) % bp.w) << x;
            // PI columns: in W..L-1, distinct, the first reached from b1.
            std::uint32_t b1 = t.b1;
            while (b1 >= bp.p) b1 = (b1 + t.a1) % bp.p1;
            EXPECT_EQ(cols[t.d], bp.w + b1);
            std::set<std::uint32_t> pi(cols.begin() + t.d, cols.end());
            EXPECT_EQ(pi.size(), t.d1);
            for (auto c : pi) {
                EXPECT_GE(c, bp.w);
                EXPECT_LT(c, bp.l);
            }
        }
    }
}

// Each row must contain B + i and the two PI columns W + i mod P and W + (i + 1) mod P. The binary
// search relies on each row being sorted.
TEST(Generators, LdpcRowsCoverEachLtSymbolThreeTimes) {
    for (std::uint32_t k : {10u, 1002u, 56403u}) {
        const BlockParams bp = block_params(k);
        const auto rows = ldpc_rows(bp);
        ASSERT_EQ(rows.size(), bp.s);
        std::vector<unsigned> hits(bp.b, 0);
        for (std::uint32_t i = 0; i < bp.s; ++i) {
            EXPECT_TRUE(std::binary_search(rows[i].begin(), rows[i].end(), bp.b + i));
            EXPECT_TRUE(std::binary_search(rows[i].begin(), rows[i].end(), bp.w + i % bp.p));
            EXPECT_TRUE(std::binary_search(rows[i].begin(), rows[i].end(), bp.w + (i + 1) % bp.p));
            // Only LT columns below B are counted. Each LT symbol is added to three rows, and two
            // additions to one row cancel under xor, which leaves 1.
            for (auto c : rows[i])
                if (c < bp.b) ++hits[c];
        }
        // Three additions per symbol; where two land on the same row they cancel.
        for (std::uint32_t c = 0; c < bp.b; ++c) ASSERT_TRUE(hits[c] == 3 || hits[c] == 1) << c;
    }
}

}  // namespace
}  // namespace raptorq::detail
