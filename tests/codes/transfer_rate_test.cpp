/*
 * Checks symbol_size, the bytes one code of a given version and level carries, and the rate and
 * send-time estimates built on it. error_of turns a result into its error text, or "(no error)"
 * when it holds a value, so the limit cases can compare whole messages.
 */
#include "glint/codes/transfer_rate.hpp"

#include <gtest/gtest.h>

#include <string>

namespace glint::codes {
namespace {

std::string error_of(const auto& result) { return result ? std::string("(no error)") : result.error().message(); }

// Levels L and M work from version 2, and Q and H from version 3. Smaller versions fail as too
// small, and versions 0 and 41 fail the range check.
TEST(SymbolSize, ExamplesAndLimits) {
    struct Case {
        int version;
        std::uint8_t level;
        int symbol;
    };
    const Case cases[] = {
        {10, qr::kEccL, 256}, {12, qr::kEccL, 352}, {14, qr::kEccL, 440}, {15, qr::kEccL, 504},  {16, qr::kEccL, 568},
        {17, qr::kEccL, 624}, {20, qr::kEccL, 840}, {22, qr::kEccL, 984}, {25, qr::kEccL, 1256}, {5, qr::kEccM, 64},
        {2, qr::kEccL, 16},   {2, qr::kEccM, 8},    {3, qr::kEccQ, 16},   {3, qr::kEccH, 8},
    };
    for (const auto& c : cases) {
        auto t = symbol_size(c.version, c.level);
        ASSERT_TRUE(t) << c.version;
        EXPECT_EQ(*t, c.symbol) << c.version << qr::ecc_letter(c.level);
    }
    for (std::uint8_t level : {qr::kEccL, qr::kEccM})
        EXPECT_EQ(error_of(symbol_size(1, level)), "qr: QR too small for a symbol");
    for (std::uint8_t level : {qr::kEccQ, qr::kEccH})
        EXPECT_EQ(error_of(symbol_size(2, level)), "qr: QR too small for a symbol");
    EXPECT_EQ(error_of(symbol_size(41, qr::kEccL)), "qr: version out of range");
    EXPECT_EQ(error_of(symbol_size(0, qr::kEccH)), "qr: version out of range");
}

TEST(EstimateRate, Examples) {
    // Rate is symbol × codes × fps, less one header slot in every codes × 8. For example, 256 × 1
    // × 10 × 7/8 = 2240, and 840 × 4 × 12 × 31/32 = 39060.
    EXPECT_DOUBLE_EQ(estimate_rate(LightParams{10, 10, 1, 1, qr::kEccL}, 8), 2240.0);
    EXPECT_DOUBLE_EQ(estimate_rate(LightParams{12, 20, 2, 2, qr::kEccL}, 8), 39060.0);
    // A version whose symbol_size fails gives a rate of 0.
    EXPECT_DOUBLE_EQ(estimate_rate(LightParams{10, 41, 1, 1, qr::kEccL}, 8), 0.0);
    EXPECT_DOUBLE_EQ(estimate_rate(LightParams{10, 1, 1, 1, qr::kEccL}, 8), 0.0);
    // A zero rate counts as one frame per second.
    EXPECT_DOUBLE_EQ(estimate_rate(LightParams{0, 10, 1, 1, qr::kEccL}, 8), 224.0);
    // The send time is bytes divided by the rate, times 1.15. Here 2240 / 2240 × 1.15 = 1.15, and
    // with a rate of 0 treated as 1, 100 × 1.15 = 115.
    EXPECT_DOUBLE_EQ(estimate_send_seconds(2240, LightParams{10, 10, 1, 1, qr::kEccL}), 1.15);
    // An unusable version divides by 1, not by 0.
    EXPECT_DOUBLE_EQ(estimate_send_seconds(100, LightParams{10, 41, 1, 1, qr::kEccL}), 115.0);
}

}  // namespace
}  // namespace glint::codes
