/*
 * Reads and writes unsigned integers of `size` bytes, from 0 to 8, in big- or little-endian order.
 * The bytes {0x12, 0x34} load as 0x1234 big-endian and as 0x3412 little-endian.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace glint::byte_order {

inline std::uint64_t load_be(const std::uint8_t* p, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | p[i];
    return value;
}

inline std::uint64_t load_le(const std::uint8_t* p, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) value = (value << 8) | p[i];
    return value;
}

// Only the low `size` bytes of value are written, so storing 0x1234 with size 1 writes 0x34.
inline void store_be(std::uint8_t* p, std::uint64_t value, std::size_t size) {
    for (std::size_t i = size; i-- > 0;) {
        p[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

inline void store_le(std::uint8_t* p, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        p[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

}  // namespace glint::byte_order
