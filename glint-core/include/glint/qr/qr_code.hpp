#pragma once

#include <cstdint>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint::qr {

// Error-correction levels as stored: 0 = L, 1 = M, 2 = Q, 3 = H.
enum EccLevel : std::uint8_t { kEccL = 0, kEccM = 1, kEccQ = 2, kEccH = 3 };

// The letter a level is written as ("L", "M", "Q", "H"; "?" for anything else).
char ecc_letter(std::uint8_t level);

// Bytes the largest code (version 40, level L) holds in byte mode.
inline constexpr std::size_t kLargestCodeCapacity = 2953;

// Modules across a code of this version, without the quiet zone.
constexpr int modules_across(int version) { return 4 * version + 17; }

// White modules kept around every code shown or printed.
inline constexpr int kQuietZoneModules = 4;

// Modules across a code of this version with its quiet zone on both sides.
constexpr int modules_across_with_quiet_zone(int version) { return modules_across(version) + 2 * kQuietZoneModules; }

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

// One byte-mode segment at exactly this version and level; the encoder picks
// the mask. Refuses bytes over the capacity rather than growing the version.
Result<QrSymbol> encode_code(ByteView bytes, int version, std::uint8_t level);

// Version for a short text code at level M: the smallest of 3..12 that holds
// `length` bytes, else 15.
int smallest_version_for(std::size_t length);

}  // namespace glint::qr
