/*
 * Checks the two CRC-32C routines against known values and against each other. Where the processor
 * has a crc32 instruction, the hardware routine must match the table routine on every short length
 * and misaligned start.
 */
#include "codes/crc32c.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace glint::codes {
namespace {

// Each known value is checked through both crc32c and crc32c_table; the empty input must give 0.
TEST(Crc32c, KnownValues) {
    struct Case {
        std::string input;
        std::uint32_t crc;
    };
    // Check values from the iSCSI CRC definition (RFC 3720, B.4) and the
    // common "123456789" check value.
    const Case cases[] = {
        {"", 0x00000000u},
        {"123456789", 0xE3069283u},
        {std::string(32, '\0'), 0x8A9136AAu},
        {std::string(32, '\xFF'), 0x62A8AB43u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crc32c(as_bytes(c.input)), c.crc) << c.input.size();
        EXPECT_EQ(crc32c_table(as_bytes(c.input)), c.crc) << c.input.size();
    }
    // The ascending and descending 32-byte inputs check byte order, which the all-equal inputs
    // cannot.
    Bytes ascending(32), descending(32);
    for (std::size_t i = 0; i < 32; ++i) {
        ascending[i] = static_cast<std::uint8_t>(i);
        descending[i] = static_cast<std::uint8_t>(31 - i);
    }
    EXPECT_EQ(crc32c(ascending), 0x46DD794Eu);
    EXPECT_EQ(crc32c(descending), 0x113FDB5Cu);
}

// Offsets 0 to 8 and lengths on either side of 8, 16 and 64 exercise the head and tail handling
// around word-sized steps. The 16 spare bytes let offset 8 plus 4096 fit in the buffer.
TEST(Crc32c, HardwareAndTableAgreeOnEveryLengthAndAlignment) {
    if (!crc32c_hardware_available()) GTEST_SKIP() << "no crc32 instruction on this processor";
    // A fixed seed keeps the data, and so any failure, the same on every run.
    std::mt19937 random(7);
    Bytes data(4096 + 16);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    for (std::size_t offset = 0; offset < 9; ++offset) {
        for (std::size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 4096}) {
            ByteView view = ByteView(data).subspan(offset, length);
            EXPECT_EQ(crc32c_hardware(view), crc32c_table(view)) << offset << " " << length;
        }
    }
}

}  // namespace
}  // namespace glint::codes
