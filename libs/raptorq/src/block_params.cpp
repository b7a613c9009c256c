/*
 * Derives per-block RaptorQ parameters from K, then produces the pseudo-random tuples, the columns
 * of an encoding row and the LDPC rows. block_params picks the table entry and builds L, P, P1 and
 * B; tuple, via rand and degree, turns an ISI into the values encoding_columns expands into
 * intermediate-symbol columns.
 */
#include "block_params.hpp"

#include <algorithm>
#include <array>

#include "tables.hpp"

namespace raptorq::detail {

namespace {

// Trial division up to the square root.
bool is_prime(std::uint32_t n) {
    if (n < 2) return false;
    for (std::uint32_t d = 2; d * d <= n; ++d)
        if (n % d == 0) return false;
    return true;
}

constexpr std::array<std::uint32_t, 31> kDegreeBounds = {
    0,       5243,    529531,  704294,  791675,  844104,  879057,  904023,  922747, 937311,  948962,
    958494,  966438,  973160,  978921,  983914,  988283,  992138,  995565,  998631, 1001391, 1003887,
    1006157, 1008229, 1010129, 1011876, 1013490, 1014983, 1016370, 1017662, 1048576};

// Sorts a column list and drops columns that occur an even number of times.
void cancel_pairs(std::vector<std::uint32_t>& cols) {
    // Example: [3, 1, 3, 2] sorts to [1, 2, 3, 3]; the pair of 3s cancels, leaving [1, 2].
    std::sort(cols.begin(), cols.end());
    std::size_t out = 0;
    for (std::size_t i = 0; i < cols.size();) {
        std::size_t j = i;
        while (j < cols.size() && cols[j] == cols[i]) ++j;
        if ((j - i) % 2 == 1) cols[out++] = cols[i];
        i = j;
    }
    cols.resize(out);
}

}  // namespace

BlockParams block_params(std::uint32_t k) {
    // First entry with K' ≥ k; a k beyond the table takes the last entry. Then L = K' + S + H, P =
    // L − W, P1 is the smallest prime ≥ P (P = 10 gives 11), and B = W − S.
    const auto it = std::lower_bound(kSystematic.begin(), kSystematic.end(), k,
                                     [](const SystematicEntry& e, std::uint32_t v) { return e.k_prime < v; });
    const SystematicEntry& e = it == kSystematic.end() ? kSystematic.back() : *it;
    BlockParams bp;
    bp.k = k;
    bp.k_prime = e.k_prime;
    bp.j = e.j;
    bp.s = e.s;
    bp.h = e.h;
    bp.w = e.w;
    bp.l = e.k_prime + e.s + e.h;
    bp.p = bp.l - bp.w;
    bp.p1 = bp.p;
    while (!is_prime(bp.p1)) ++bp.p1;
    bp.b = bp.w - bp.s;
    return bp;
}

// Each byte of y, offset by i and kept in 0 to 255, indexes one of four tables; their XOR is
// reduced mod m, which must be nonzero.
std::uint32_t rand(std::uint32_t y, std::uint32_t i, std::uint32_t m) {
    const std::uint32_t x0 = (y + i) & 0xff;
    const std::uint32_t x1 = ((y >> 8) + i) & 0xff;
    const std::uint32_t x2 = ((y >> 16) + i) & 0xff;
    const std::uint32_t x3 = ((y >> 24) + i) & 0xff;
    return (kV0[x0] ^ kV1[x1] ^ kV2[x2] ^ kV3[x3]) % m;
}

std::uint32_t degree(std::uint32_t v, std::uint32_t w) {
    std::uint32_t d = 1;
    while (d < 30 && !(v < kDegreeBounds[d])) ++d;
    return std::min(d, w - 2);
}

Tuple tuple(const BlockParams& bp, std::uint32_t x) {
    std::uint32_t a_mul = 53591 + bp.j * 997;
    // The multiplier is forced odd; y wraps mod 2^32. The PI values d1, a1, b1 are drawn from x,
    // not y.
    if (a_mul % 2 == 0) a_mul += 1;
    const std::uint32_t b_add = 10267 * (bp.j + 1);
    const std::uint32_t y = b_add + x * a_mul;  // mod 2^32
    Tuple t;
    const std::uint32_t v = rand(y, 0, 1u << 20);
    t.d = degree(v, bp.w);
    t.a = 1 + rand(y, 1, bp.w - 1);
    t.b = rand(y, 2, bp.w);
    t.d1 = t.d < 4 ? 2 + rand(x, 3, 2) : 2;
    t.a1 = 1 + rand(x, 4, bp.p1 - 1);
    t.b1 = rand(x, 5, bp.p1);
    return t;
}

// LT columns lie in [0, W), PI columns in [W, W + P). Stepping by a mod prime W from b yields d
// distinct values; PI steps mod P1 skip values in [P, P1).
void encoding_columns(const BlockParams& bp, std::uint32_t x, std::vector<std::uint32_t>& out) {
    const Tuple t = tuple(bp, x);
    out.clear();
    // LT part: d distinct columns (W is prime and d < W).
    std::uint32_t b = t.b;
    out.push_back(b);
    for (std::uint32_t j = 1; j < t.d; ++j) {
        b += t.a;
        if (b >= bp.w) b -= bp.w;
        out.push_back(b);
    }
    // PI part: d1 columns, stepping past values >= P.
    std::uint32_t pi[3];
    std::uint32_t b1 = t.b1;
    auto step = [&] {
        b1 += t.a1;
        if (b1 >= bp.p1) b1 -= bp.p1;
    };
    while (b1 >= bp.p) step();
    pi[0] = b1;
    for (std::uint32_t j = 1; j < t.d1; ++j) {
        step();
        while (b1 >= bp.p) step();
        pi[j] = b1;
    }
    // A PI column met twice cancels out; this can only happen when P is tiny.
    for (std::uint32_t i = 0; i < t.d1; ++i) {
        std::uint32_t times = 0;
        for (std::uint32_t j = 0; j < t.d1; ++j) times += pi[j] == pi[i];
        bool first = true;
        for (std::uint32_t j = 0; j < i; ++j) first = first && pi[j] != pi[i];
        if (first && times % 2 == 1) out.push_back(bp.w + pi[i]);
    }
}

// Each of the B columns goes to three rows spaced a apart, then each row gets its own column B + i
// and two PI columns. cancel_pairs removes repeats: S = 7, i = 48 gives a = 7 and puts column 48
// in row 6 three times, kept once; P = 1 makes both PI columns equal, which cancel.
std::vector<std::vector<std::uint32_t>> ldpc_rows(const BlockParams& bp) {
    std::vector<std::vector<std::uint32_t>> rows(bp.s);
    for (std::uint32_t i = 0; i < bp.b; ++i) {
        const std::uint32_t a = 1 + i / bp.s;
        std::uint32_t b = i % bp.s;
        rows[b].push_back(i);
        b = (b + a) % bp.s;
        rows[b].push_back(i);
        b = (b + a) % bp.s;
        rows[b].push_back(i);
    }
    for (std::uint32_t i = 0; i < bp.s; ++i) {
        rows[i].push_back(bp.b + i);
        rows[i].push_back(bp.w + i % bp.p);
        rows[i].push_back(bp.w + (i + 1) % bp.p);
        cancel_pairs(rows[i]);
    }
    return rows;
}

}  // namespace raptorq::detail
