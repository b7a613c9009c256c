#pragma once

#include <cstdint>

#include "bytes.hpp"
#include "core_error.hpp"
#include "light/light_params.hpp"

namespace glint {

// The module matrix of one QR code, without quiet zone: width × width
// entries in row-major order, non-zero for a dark module.
struct QrSymbol {
    Bytes modules;
    std::uint32_t width = 0;  // 4 × version + 17
    std::uint8_t version = 0;
    std::uint8_t level = kEccL;

    bool dark(std::uint32_t x, std::uint32_t y) const { return modules[std::size_t{y} * width + x] != 0; }
};

// Bytes a code of this version (1..40) and level holds in byte mode.
Result<std::size_t> qr_capacity(int version, std::uint8_t level);

// The RFC 6330 symbol size T that fits one symbol packet into such a code:
// capacity − 14, rounded down to a multiple of 8.
Result<std::uint16_t> symbol_size(int version, std::uint8_t level);

// One byte-mode segment at exactly this version and level; the encoder picks
// the mask. Refuses bytes over the capacity rather than growing the version.
Result<QrSymbol> encode_code(ByteView bytes, int version, std::uint8_t level);

// Version for a short text code at level M: the smallest of 3..12 that holds
// `length` bytes, else 15.
int smallest_version_for(std::size_t length);

// Bytes per second the parameters put on screen when one slot in every
// `header_interval` frames carries the header; 0 for an unusable version.
double estimate_rate(const LightParams& params, std::uint32_t header_interval);

// Seconds to show a payload once, with a 15% margin for repeats.
double estimate_send_seconds(std::uint64_t payload_bytes, const LightParams& params);

}  // namespace glint
