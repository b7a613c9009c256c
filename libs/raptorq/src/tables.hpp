#pragma once

#include <array>
#include <cstdint>

namespace raptorq::detail {

// One row of the systematic index table: K', J(K'), S(K'), H(K'), W(K').
struct SystematicEntry {
    std::uint32_t k_prime;
    std::uint32_t j;
    std::uint32_t s;
    std::uint32_t h;
    std::uint32_t w;
};

extern const std::array<std::uint32_t, 256> kV0;
extern const std::array<std::uint32_t, 256> kV1;
extern const std::array<std::uint32_t, 256> kV2;
extern const std::array<std::uint32_t, 256> kV3;
extern const std::array<SystematicEntry, 477> kSystematic;

}  // namespace raptorq::detail
