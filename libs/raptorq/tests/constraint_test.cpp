// The intermediate symbols found by the solver satisfy every row of the
// constraint matrix A, built here densely straight from its definition
// (HDPC rows as the matrix product MT * GAMMA).
#include <gtest/gtest.h>

#include <random>

#include "block_params.hpp"
#include "gf256.hpp"
#include "plan.hpp"
#include "symbol_buffer.hpp"

namespace raptorq::detail {
namespace {

using Matrix = std::vector<std::vector<std::uint8_t>>;

Matrix constraint_matrix(const BlockParams& bp, const std::vector<std::uint32_t>& isis) {
    const std::uint32_t L = bp.l, S = bp.s, H = bp.h, KS = bp.k_prime + bp.s;
    Matrix a;
    const auto ldpc = ldpc_rows(bp);
    for (std::uint32_t i = 0; i < S; ++i) {
        std::vector<std::uint8_t> row(L, 0);
        for (auto c : ldpc[i]) row[c] ^= 1;
        a.push_back(row);
    }
    Matrix mt(H, std::vector<std::uint8_t>(KS, 0));
    for (std::uint32_t j = 0; j + 1 < KS; ++j) {
        const std::uint32_t r1 = rand(j + 1, 6, H);
        mt[r1][j] = 1;
        mt[(r1 + rand(j + 1, 7, H - 1) + 1) % H][j] = 1;
    }
    for (std::uint32_t i = 0; i < H; ++i) mt[i][KS - 1] = gf_alpha_pow(i);
    for (std::uint32_t i = 0; i < H; ++i) {
        std::vector<std::uint8_t> row(L, 0);
        for (std::uint32_t j = 0; j < KS; ++j) {
            std::uint8_t v = 0;  // (MT * GAMMA)[i][j] = sum_{m >= j} MT[i][m] alpha^(m-j)
            for (std::uint32_t m = j; m < KS; ++m) v ^= gf_mul(mt[i][m], gf_alpha_pow(m - j));
            row[j] = v;
        }
        row[KS + i] = 1;
        a.push_back(row);
    }
    std::vector<std::uint32_t> cols;
    for (auto x : isis) {
        std::vector<std::uint8_t> row(L, 0);
        encoding_columns(bp, x, cols);
        for (auto c : cols) row[c] ^= 1;
        a.push_back(row);
    }
    return a;
}

constexpr std::size_t kT = 24;
using Symbols = std::vector<std::vector<std::uint8_t>>;

// Solves for the intermediate symbols from the held rows' data.
Symbols solve(const BlockParams& bp, const std::vector<std::uint32_t>& isis, const Symbols& held) {
    auto plan = make_plan(bp, isis);
    EXPECT_TRUE(plan.has_value());
    if (!plan) return {};
    SymbolBuffer slots(kT);
    slots.resize(plan->slot_count);
    for (std::uint32_t i = 0; i < isis.size(); ++i)
        std::copy(held[i].begin(), held[i].end(), slots.slot(held_slot(bp, i)));
    run_plan(*plan, slots.data(), slots.stride(), kT);
    Symbols c;
    for (std::uint32_t col = 0; col < bp.l; ++col)
        c.emplace_back(slots.slot(plan->column_slot[col]), slots.slot(plan->column_slot[col]) + kT);
    return c;
}

Symbols multiply(const Matrix& a, const Symbols& c) {
    Symbols out;
    for (const auto& row : a) {
        std::vector<std::uint8_t> sum(kT, 0);
        for (std::size_t col = 0; col < row.size(); ++col)
            if (row[col]) symbol_fma(sum.data(), c[col].data(), row[col], kT);
        out.push_back(sum);
    }
    return out;
}

// Random source symbols are solved for C; then A * C must give back zero for
// every LDPC and HDPC row and the source symbols for the rest. The repair
// rows' symbols computed from C must, with some source rows, give C again.
void expect_constraints_hold(std::uint32_t k_prime, const std::vector<std::uint32_t>& mixed, std::uint32_t seed) {
    const BlockParams bp = block_params(k_prime);
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> source(k_prime);
    Symbols held;
    for (std::uint32_t i = 0; i < k_prime; ++i) {
        source[i] = i;
        held.emplace_back(kT);
        for (auto& b : held.back()) b = static_cast<std::uint8_t>(rng());
    }
    const Symbols c = solve(bp, source, held);
    ASSERT_EQ(c.size(), bp.l);
    const Symbols d = multiply(constraint_matrix(bp, source), c);
    for (std::uint32_t r = 0; r < bp.s + bp.h; ++r)
        ASSERT_EQ(d[r], std::vector<std::uint8_t>(kT, 0)) << "K'=" << k_prime << " row " << r;
    for (std::uint32_t i = 0; i < k_prime; ++i)
        ASSERT_EQ(d[bp.s + bp.h + i], held[i]) << "K'=" << k_prime << " source " << i;
    if (mixed.empty()) return;
    const Symbols dm = multiply(constraint_matrix(bp, mixed), c);
    const Symbols again = solve(bp, mixed, Symbols(dm.begin() + bp.s + bp.h, dm.end()));
    EXPECT_EQ(again, c) << "K'=" << k_prime;
}

TEST(ConstraintMatrix, SourceSymbolsDetermineTheIntermediateSymbols) {
    for (std::uint32_t k : {10u, 12u, 18u, 26u, 55u, 101u}) {
        expect_constraints_hold(k, {}, k);
    }
}

TEST(ConstraintMatrix, RepairRowsAlsoSolveIt) {
    for (std::uint32_t k : {10u, 30u, 101u}) {
        std::vector<std::uint32_t> isis;
        isis.reserve(k + 4);
        for (std::uint32_t i = 0; i < k + 4; ++i) isis.push_back(i % 3 == 0 ? i : 1000 + i);
        expect_constraints_hold(k, isis, 7 * k);
    }
}

TEST(ConstraintMatrix, TooFewRowsCannotBePlanned) {
    const BlockParams bp = block_params(18);
    std::vector<std::uint32_t> isis(17);
    for (std::uint32_t i = 0; i < 17; ++i) isis[i] = i;
    EXPECT_FALSE(make_plan(bp, isis).has_value());
}

TEST(ConstraintMatrix, RankDeficientRowsAreRefused) {
    // Source row 0 twice over (as itself and via a row identical to it) cannot
    // stand in for a missing row: use K' - 1 distinct source rows plus a copy.
    const BlockParams bp = block_params(10);
    std::vector<std::uint32_t> isis;
    isis.reserve(10);
    for (std::uint32_t i = 0; i < 9; ++i) isis.push_back(i);
    isis.push_back(0);
    EXPECT_FALSE(make_plan(bp, isis).has_value());
}

}  // namespace
}  // namespace raptorq::detail
