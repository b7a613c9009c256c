#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <variant>

#include "glint/base/byte_order.hpp"
#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/codes/light_header.hpp"

namespace glint::codes {

// Every light packet: "GPF1", format version 1, a type byte, the body and a
// little-endian CRC-32C of everything before it.
enum class PacketType : std::uint8_t { Header = 0, Symbol = 1 };

inline constexpr std::size_t kPacketFraming = 10;  // magic, version, type, check
inline constexpr std::size_t kPayloadIdSize = 4;  // SBN and 24-bit ESI
inline constexpr std::size_t kSymbolPacketOverhead = kPacketFraming + kPayloadIdSize;
inline constexpr std::size_t kHeaderPacketSize = kPacketFraming + kHeaderBodySize;

// Frames a body: magic, version 1, type, body, CRC-32C.
Bytes build_packet(PacketType type, ByteView body);
Bytes build_packet(std::uint8_t type, ByteView body);
Bytes build_header_packet(const LightHeader& header);
Bytes build_symbol_packet(std::uint8_t sbn, std::uint32_t esi, ByteView symbol);

// A symbol packet built in place: `unsealed_symbol_packet` lays out the
// framing around a zeroed symbol of `symbol_size` bytes, the caller writes the
// symbol into `symbol_area`, and `seal_packet` appends the check.
Bytes unsealed_symbol_packet(std::uint8_t sbn, std::uint32_t esi, std::size_t symbol_size);
std::span<std::uint8_t> symbol_area(Bytes& packet);
void seal_packet(Bytes& packet);

// True for a decoded QR payload that is meant to be a light packet.
bool looks_like_light_packet(ByteView bytes);

// The CRC failed: the code was misread. Not an error, counted apart.
struct DamagedPacket {};

// One encoding symbol with its payload id (SBN in byte 0, ESI big-endian in
// bytes 1..3). `symbol` points into the parsed bytes.
struct SymbolPacket {
    std::array<std::uint8_t, kPayloadIdSize> payload_id{};
    ByteView symbol;

    std::uint8_t sbn() const { return payload_id[0]; }
    std::uint32_t esi() const { return static_cast<std::uint32_t>(byte_order::load_be(payload_id.data() + 1, 3)); }
    // The four id bytes as one number, for sets of seen symbols.
    std::uint32_t id_value() const { return static_cast<std::uint32_t>(byte_order::load_be(payload_id.data(), 4)); }
};

// A packet whose magic, version and check are right; `body` points into the
// parsed bytes.
struct IntactPacket {
    std::uint8_t type = 0;
    ByteView body;
    std::size_t length = 0;  // the whole packet
};

using FramingOutcome = std::variant<DamagedPacket, IntactPacket>;
using PacketOutcome = std::variant<DamagedPacket, LightHeader, SymbolPacket>;

// The framing checks in order: "truncated", "magic", "version", then the CRC.
Result<FramingOutcome> check_framing(ByteView bytes);
// The checks after the CRC: "short symbol", "header size", "packet type",
// then the header's own checks.
Result<std::variant<LightHeader, SymbolPacket>> parse_intact(const IntactPacket& packet);
// Both in order; accepts any byte string.
Result<PacketOutcome> parse_packet(ByteView bytes);

}  // namespace glint::codes
