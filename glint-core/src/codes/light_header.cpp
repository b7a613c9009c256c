/*
 * Serializes and parses the fixed-size header body of a light transfer: an OTI block,
 * little-endian lengths and counts, a digest and display parameters at fixed offsets. parse_header
 * rejects a body of the wrong size, an error-correction level above H, and fountain fields that
 * disagree with each other or with the OTI.
 */
#include "glint/codes/light_header.hpp"

#include <algorithm>

#include "glint/base/byte_order.hpp"

namespace glint::codes {

using byte_order::load_be;
using byte_order::load_le;
using byte_order::store_be;
using byte_order::store_le;

namespace {

// Body offsets.
constexpr std::size_t kOtiAt = 0;
// Field widths follow from the gaps: 8-byte total length, 4-byte k, 2-byte block length, single
// bytes for version through rows, then 2-byte fps.
constexpr std::size_t kTotalLenAt = 12;
constexpr std::size_t kKAt = 20;
constexpr std::size_t kBlockLenAt = 24;
constexpr std::size_t kDigestAt = 26;
constexpr std::size_t kVersionAt = 58;
constexpr std::size_t kLevelAt = 59;
constexpr std::size_t kColumnsAt = 60;
constexpr std::size_t kRowsAt = 61;
constexpr std::size_t kFpsAt = 62;

bool fountain_fields_consistent(const LightHeader& h) {
    if (h.total_len == 0 || h.k == 0 || h.block_len == 0) return false;
    if (std::uint64_t{h.k} * h.block_len < h.total_len) return false;
    // k must equal the blocks needed: a total of 1000 with block length 256 needs 4 blocks, so
    // only k = 4 passes.
    std::uint64_t symbols = h.total_len / h.block_len + (h.total_len % h.block_len != 0 ? 1 : 0);
    if (symbols != h.k) return false;
    // At least one source block is needed, and the OTI copies of transfer length and symbol size
    // must match the plain fields.
    if (h.oti_source_blocks() == 0) return false;
    return h.oti_transfer_length() == h.total_len && h.oti_symbol_size() == h.block_len;
}

}  // namespace

// OTI fields are big-endian: a 5-byte transfer length at 0, a 2-byte symbol size at 6, source
// blocks at 8, a 2-byte sub-block count at 9, alignment at 11.
std::uint64_t LightHeader::oti_transfer_length() const { return load_be(oti.data(), 5); }
std::uint16_t LightHeader::oti_symbol_size() const { return static_cast<std::uint16_t>(load_be(oti.data() + 6, 2)); }
std::uint8_t LightHeader::oti_source_blocks() const { return oti[8]; }
std::uint16_t LightHeader::oti_sub_blocks() const { return static_cast<std::uint16_t>(load_be(oti.data() + 9, 2)); }
std::uint8_t LightHeader::oti_alignment() const { return oti[11]; }

std::array<std::uint8_t, kHeaderBodySize> header_body(const LightHeader& header) {
    std::array<std::uint8_t, kHeaderBodySize> body{};
    std::copy(header.oti.begin(), header.oti.end(), body.begin() + kOtiAt);
    store_le(body.data() + kTotalLenAt, header.total_len, 8);
    store_le(body.data() + kKAt, header.k, 4);
    store_le(body.data() + kBlockLenAt, header.block_len, 2);
    std::copy(header.digest.begin(), header.digest.end(), body.begin() + kDigestAt);
    body[kVersionAt] = header.params.version;
    body[kLevelAt] = header.params.level;
    body[kColumnsAt] = header.params.columns;
    body[kRowsAt] = header.params.rows;
    store_le(body.data() + kFpsAt, header.params.fps, 2);
    return body;
}

Result<LightHeader> parse_header(ByteView body) {
    // The size must match exactly; a longer body is rejected rather than truncated.
    if (body.size() != kHeaderBodySize) return fail(CoreError::invalid_fountain_packet("header size"));
    LightHeader header;
    std::copy_n(body.begin() + kOtiAt, kOtiSize, header.oti.begin());
    header.total_len = load_le(body.data() + kTotalLenAt, 8);
    header.k = static_cast<std::uint32_t>(load_le(body.data() + kKAt, 4));
    header.block_len = static_cast<std::uint16_t>(load_le(body.data() + kBlockLenAt, 2));
    std::copy_n(body.begin() + kDigestAt, header.digest.size(), header.digest.begin());
    header.params.version = body[kVersionAt];
    header.params.level = body[kLevelAt];
    header.params.columns = body[kColumnsAt];
    header.params.rows = body[kRowsAt];
    header.params.fps = static_cast<std::uint16_t>(load_le(body.data() + kFpsAt, 2));

    if (header.params.level > qr::kEccH) return fail(CoreError::qr("bad ecc"));
    if (!fountain_fields_consistent(header)) return fail(CoreError::hostile_fountain_parameters());
    return header;
}

}  // namespace glint::codes
