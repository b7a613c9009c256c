#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace glint::wifi {

// Overwrites memory with zeros in a way the compiler keeps.
void wipe(void* data, std::size_t size);

// A fixed-size secret that is wiped when it goes away.
template <std::size_t N>
struct Secret {
    std::array<std::uint8_t, N> bytes{};

    Secret() = default;
    Secret(const Secret&) = default;
    Secret& operator=(const Secret&) = default;
    ~Secret() { wipe(bytes.data(), N); }

    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }
    static constexpr std::size_t size() { return N; }
};

using SecretKey = Secret<32>;

// Constant-time equality of two equally long byte ranges.
bool equal_in_constant_time(const std::uint8_t* a, const std::uint8_t* b, std::size_t size);

}  // namespace glint::wifi
