#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "glint/base/bytes.hpp"

namespace glint {

// Bytes that do not compress, the same for the same seed.
inline Bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

}  // namespace glint
