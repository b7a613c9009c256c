// Symbol slots keep their contents as the buffer grows past the sizes where
// its memory changes kind, and new slots always read as zero.
#include <gtest/gtest.h>

#include "symbol_buffer.hpp"

namespace raptorq::detail {
namespace {

std::uint8_t pattern(std::size_t slot, std::size_t i) { return static_cast<std::uint8_t>(slot * 31 + i * 7 + 1); }

TEST(SymbolBuffer, GrowingKeepsSlotsAndNewSlotsAreZero) {
    for (std::size_t t : {16u, 1000u, 1280u}) {
        SymbolBuffer buf(t);
        EXPECT_EQ(buf.stride() % 64, 0u);
        EXPECT_GE(buf.stride(), t);
        // One slot at a time up to about 9 MB, as a decoder receives symbols.
        const std::size_t n = (9u << 20) / buf.stride();
        for (std::size_t s = 0; s < n; ++s) {
            buf.resize(s + 1);
            for (std::size_t i = 0; i < t; ++i) ASSERT_EQ(buf.slot(s)[i], 0) << t << " " << s;
            for (std::size_t i = 0; i < t; ++i) buf.slot(s)[i] = pattern(s, i);
        }
        for (std::size_t s = 0; s < n; ++s)
            for (std::size_t i = 0; i < t; i += 97) ASSERT_EQ(buf.slot(s)[i], pattern(s, i)) << t << " " << s;
        // Shrinking then growing again clears what comes back.
        buf.resize(n / 2);
        buf.resize(n);
        for (std::size_t s = n / 2; s < n; ++s)
            for (std::size_t i = 0; i < t; i += 13) ASSERT_EQ(buf.slot(s)[i], 0);
        EXPECT_EQ(buf.slot(3)[5], pattern(3, 5));
        buf.release();
        EXPECT_EQ(buf.slots(), 0u);
    }
}

}  // namespace
}  // namespace raptorq::detail
