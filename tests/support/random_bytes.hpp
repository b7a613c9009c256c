#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "glint/base/bytes.hpp"

namespace glint::testing {

// `size` bytes drawn from a Mersenne Twister seeded with `seed`: the same
// bytes on every run.
inline Bytes random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

}  // namespace glint::testing
