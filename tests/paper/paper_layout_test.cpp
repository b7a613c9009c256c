#include <gtest/gtest.h>

#include "glint/paper/paper_layout.hpp"

namespace glint::paper {
namespace {

TEST(PaperLayout, VersionSourceAndToleranceByLength) {
    struct Case {
        std::size_t n;
        int version;
        std::uint32_t source, tolerance;
        std::size_t estimate;
    };
    // T is 192 at version 10, 344 at 14 and 648 at 20 (level M).
    const Case cases[] = {
        {1, 10, 1, 2, 7},    {100, 10, 1, 2, 7},  {192, 10, 1, 2, 7},   {193, 10, 2, 2, 8},
        {384, 10, 2, 2, 8},  {385, 14, 2, 2, 8},  {688, 14, 2, 2, 8},   {689, 20, 2, 2, 8},
        {1296, 20, 2, 2, 8}, {1297, 20, 3, 2, 9}, {5832, 20, 9, 3, 15}, {9072, 20, 14, 4, 20},
    };
    for (const Case& c : cases) {
        const PaperCut cut = paper_cut(c.n);
        EXPECT_EQ(cut.version, c.version) << c.n;
        EXPECT_EQ(cut.source, c.source) << c.n;
        EXPECT_EQ(cut.tolerance, c.tolerance) << c.n;
        EXPECT_EQ(paper_code_estimate(c.n), c.estimate) << c.n;
    }
    EXPECT_EQ(paper_max_bytes(), 9072u);
    EXPECT_EQ(paper_code_estimate(0), 0u);
    EXPECT_EQ(paper_code_estimate(9073), 0u);
    EXPECT_EQ(paper_code_estimate(std::size_t{1} << 40), 0u);
}

TEST(PaperLayout, EveryPageGetsExactlyFourRepairCodes) {
    // The ratio R / K times K must not creep over an integer in float
    // arithmetic, or a page would grow a 21st code.
    for (std::size_t n = 1; n <= paper_max_bytes(); n += 1 + n / 7) {
        const PaperCut cut = paper_cut(n);
        EXPECT_EQ(paper_repair_count(cut, cut.source), 4u) << n;
    }
    const PaperCut full = paper_cut(9072);
    EXPECT_EQ(paper_repair_count(full, 14), 4u);
    EXPECT_EQ(paper_repair_count(full, 40), 12u);  // beyond a page the ratio takes over
}

TEST(PaperLayout, GridShapeAndCell) {
    struct Case {
        std::size_t codes;
        std::uint32_t columns, rows;
    };
    const Case cases[] = {{1, 2, 1}, {4, 2, 2}, {5, 3, 2}, {7, 3, 3}, {9, 3, 3}, {10, 4, 3}, {20, 4, 5}};
    for (const Case& c : cases) {
        const PaperGrid grid = paper_grid(c.codes, 700);
        EXPECT_EQ(grid.columns, c.columns) << c.codes;
        EXPECT_EQ(grid.rows, c.rows) << c.codes;
    }
    // Few codes: capped at 76 mm; many: limited by the column width or height.
    EXPECT_DOUBLE_EQ(paper_grid(4, 741.0).cell, 215.43307);
    EXPECT_DOUBLE_EQ(paper_grid(7, 741.0).cell, 487.55908 / 3);
    EXPECT_DOUBLE_EQ(paper_grid(20, 684.0).cell, (684.0 - 94.01575) / 5);
}

}  // namespace
}  // namespace glint::paper
