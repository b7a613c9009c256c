/*
 * Frames fountain-code packets: four magic bytes, a version byte at offset 4, a type byte, the
 * body, and a little-endian CRC32C trailer over every byte before it. Builders fill the prefix and
 * body, then seal_packet writes the trailer, so no byte may change after sealing. A symbol packet
 * can be built in two steps, unsealed_symbol_packet and then a write into symbol_area, so a caller
 * can encode straight into it. Readers call check_framing, which tells malformed framing (an
 * error) from a checksum miss (DamagedPacket), and then parse_intact to read a header or a symbol.
 */
#include "glint/codes/light_packet.hpp"

#include <algorithm>
#include <cstring>

#include "codes/crc32c.hpp"
#include "glint/base/byte_order.hpp"

namespace glint::codes {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic{'G', 'P', 'F', '1'};
constexpr std::uint8_t kFormatVersion = 1;
// Offsets of the type byte and the body, which follow the magic and the version byte.
constexpr std::size_t kTypeAt = 5;
constexpr std::size_t kBodyAt = 6;

}  // namespace

Bytes build_packet(std::uint8_t type, ByteView body) {
    Bytes packet(body.size() + kPacketFraming);
    std::copy(kMagic.begin(), kMagic.end(), packet.begin());
    packet[4] = kFormatVersion;
    packet[kTypeAt] = type;
    // An empty body is not copied, since its data() may be null.
    if (!body.empty()) std::memcpy(packet.data() + kBodyAt, body.data(), body.size());
    seal_packet(packet);
    return packet;
}

Bytes build_packet(PacketType type, ByteView body) { return build_packet(static_cast<std::uint8_t>(type), body); }

Bytes build_header_packet(const LightHeader& header) { return build_packet(PacketType::Header, header_body(header)); }

Bytes unsealed_symbol_packet(std::uint8_t sbn, std::uint32_t esi, std::size_t symbol_size) {
    Bytes packet(symbol_size + kSymbolPacketOverhead);
    std::copy(kMagic.begin(), kMagic.end(), packet.begin());
    packet[4] = kFormatVersion;
    packet[kTypeAt] = static_cast<std::uint8_t>(PacketType::Symbol);
    packet[kBodyAt] = sbn;
    // The body opens with the block number byte, then the ESI as three big-endian bytes; bits
    // above 24 are dropped, so 0x1000005 is written as 5.
    byte_order::store_be(packet.data() + kBodyAt + 1, esi & 0xFFFFFFu, 3);
    return packet;
}

std::span<std::uint8_t> symbol_area(Bytes& packet) {
    return std::span(packet).subspan(kBodyAt + kPayloadIdSize, packet.size() - kSymbolPacketOverhead);
}

void seal_packet(Bytes& packet) {
    // The payload id and symbol are covered too, so any later write into the packet needs a new
    // seal.
    std::size_t checked = packet.size() - 4;
    byte_order::store_le(packet.data() + checked, crc32c(ByteView(packet).first(checked)), 4);
}

Bytes build_symbol_packet(std::uint8_t sbn, std::uint32_t esi, ByteView symbol) {
    Bytes packet = unsealed_symbol_packet(sbn, esi, symbol.size());
    if (!symbol.empty()) std::memcpy(symbol_area(packet).data(), symbol.data(), symbol.size());
    seal_packet(packet);
    return packet;
}

bool looks_like_light_packet(ByteView bytes) {
    return bytes.size() >= kMagic.size() && std::equal(kMagic.begin(), kMagic.end(), bytes.begin());
}

Result<FramingOutcome> check_framing(ByteView bytes) {
    if (bytes.size() < kPacketFraming) return fail(CoreError::invalid_fountain_packet("truncated"));
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        return fail(CoreError::invalid_fountain_packet("magic"));
    }
    if (bytes[4] != kFormatVersion) return fail(CoreError::invalid_fountain_packet("version"));
    std::size_t checked = bytes.size() - 4;
    if (crc32c(bytes.first(checked)) != byte_order::load_le(bytes.data() + checked, 4)) {
        // A checksum miss is returned as a value rather than an error, so callers can count
        // damaged packets apart from malformed ones.
        return DamagedPacket{};
    }
    // The body is a view into the input, between offset 6 and the trailer, so the input must
    // outlive it; length is the whole packet's size.
    return IntactPacket{bytes[kTypeAt], bytes.subspan(kBodyAt, checked - kBodyAt), bytes.size()};
}

Result<std::variant<LightHeader, SymbolPacket>> parse_intact(const IntactPacket& packet) {
    if (packet.type == static_cast<std::uint8_t>(PacketType::Symbol)) {
        if (packet.length < kSymbolPacketOverhead) return fail(CoreError::invalid_fountain_packet("short symbol"));
        SymbolPacket symbol;
        // The length check above guarantees the body holds the whole payload id; the remaining
        // bytes, possibly none, are the symbol.
        std::copy_n(packet.body.begin(), kPayloadIdSize, symbol.payload_id.begin());
        symbol.symbol = packet.body.subspan(kPayloadIdSize);
        return symbol;
    }
    if (packet.type == static_cast<std::uint8_t>(PacketType::Header)) {
        if (packet.body.size() != kHeaderBodySize) return fail(CoreError::invalid_fountain_packet("header size"));
        auto header = parse_header(packet.body);
        if (!header) return fail(header.error());
        return *header;
    }
    return fail(CoreError::invalid_fountain_packet("packet type"));
}

Result<PacketOutcome> parse_packet(ByteView bytes) {
    auto framing = check_framing(bytes);
    if (!framing) return fail(framing.error());
    if (std::holds_alternative<DamagedPacket>(*framing)) return DamagedPacket{};
    auto parsed = parse_intact(std::get<IntactPacket>(*framing));
    if (!parsed) return fail(parsed.error());
    // Lifts whichever alternative was parsed into the wider PacketOutcome variant.
    return std::visit([](auto&& value) -> PacketOutcome { return value; }, *parsed);
}

}  // namespace glint::codes
