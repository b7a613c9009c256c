#pragma once

#include <array>
#include <cstdint>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/hash.hpp"
#include "glint/codes/light_params.hpp"

namespace glint::codes {

inline constexpr std::size_t kHeaderBodySize = 64;
inline constexpr std::size_t kOtiSize = 12;

// What a header packet says about one transfer. Two headers describe the same
// transfer when every field is equal.
struct LightHeader {
    Digest digest{};  // BLAKE3 of the whole payload
    std::uint64_t total_len = 0;  // F
    std::array<std::uint8_t, kOtiSize> oti{};  // RFC 6330 OTI as serialised
    std::uint32_t k = 0;  // total source symbols, ceil(F / T)
    std::uint16_t block_len = 0;  // T
    LightParams params;  // rate, version, grid, level

    // The OTI's own fields.
    std::uint64_t oti_transfer_length() const;
    std::uint16_t oti_symbol_size() const;
    std::uint8_t oti_source_blocks() const;
    std::uint16_t oti_sub_blocks() const;
    std::uint8_t oti_alignment() const;

    friend bool operator==(const LightHeader&, const LightHeader&) = default;
};

// The 64-byte header body.
std::array<std::uint8_t, kHeaderBodySize> header_body(const LightHeader& header);

// Decodes a 64-byte body and checks it: "bad ecc" (a qr error), then the
// consistency of F, Kt and T (hostile fountain parameters).
Result<LightHeader> parse_header(ByteView body);

}  // namespace glint::codes
