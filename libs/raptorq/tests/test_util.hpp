#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace raptorq::testing {

// The known-answer payload: a 32-bit xorshift stream starting at 0x9E3779B9,
// one byte (the low 8 bits) per step.
inline std::vector<std::uint8_t> xorshift_payload(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::uint32_t x = 0x9E3779B9u;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x & 0xff);
    }
    return out;
}

inline std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

}  // namespace raptorq::testing
