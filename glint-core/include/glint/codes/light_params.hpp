#pragma once

#include <cstdint>

#include "glint/qr/qr_code.hpp"

namespace glint::codes {

// How a light transfer is put on screen: the nominal rate of new frames, the
// QR version and level of every code, and the grid of codes in each frame.
// The same five values travel in the header packet.
struct LightParams {
    std::uint16_t fps = 10;
    std::uint8_t version = 10;
    std::uint8_t columns = 1;
    std::uint8_t rows = 1;
    std::uint8_t level = qr::kEccL;

    // Codes per frame (a zero column or row count is read as 1).
    std::uint32_t codes_per_frame() const {
        return std::uint32_t{columns == 0 ? 1u : columns} * std::uint32_t{rows == 0 ? 1u : rows};
    }

    friend bool operator==(const LightParams&, const LightParams&) = default;
};

}  // namespace glint::codes
