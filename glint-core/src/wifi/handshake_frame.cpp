/*
 * Writes and reads the clear-text frames of the PIN handshake. Each frame is a 9-byte header
 * (magic, version byte, 32-bit little-endian body length) followed by at most 256 bytes of body.
 */
#include "wifi/handshake_frame.hpp"

#include <array>
#include <cstring>

#include "glint/base/byte_order.hpp"

namespace glint::wifi {

namespace {

constexpr std::array<std::uint8_t, 4> kFrameMagic = {'G', 'P', 'F', 'T'};
constexpr std::size_t kHeaderSize = 9;

}  // namespace

Result<void> write_handshake_frame(TcpStream& stream, ByteView body) {
    if (body.size() > kMaxHandshakeBody) return fail(CoreError::fast("fast handshake too large"));
    // The frame is built whole on the stack so it goes out in one write. A 32-byte body becomes 41
    // bytes beginning GPFT 02 20 00 00 00.
    std::array<std::uint8_t, kHeaderSize + kMaxHandshakeBody> frame;
    std::memcpy(frame.data(), kFrameMagic.data(), 4);
    frame[4] = kFastProtocolVersion;
    byte_order::store_le(frame.data() + 5, body.size(), 4);
    if (!body.empty()) std::memcpy(frame.data() + kHeaderSize, body.data(), body.size());
    return write_all(stream, ByteView(frame.data(), kHeaderSize + body.size()));
}

Result<Bytes> read_handshake_frame(TcpStream& stream) {
    std::array<std::uint8_t, kHeaderSize> header;
    if (auto read = read_exact(stream, header); !read) return fail(read.error());
    if (!std::equal(kFrameMagic.begin(), kFrameMagic.end(), header.begin())) {
        return fail(CoreError::fast("fast magic"));
    }
    // Any version byte other than this build's is reported with the older-peer reason.
    if (header[4] != kFastProtocolVersion) {
        return fail(CoreError::fast(WifiReason::OlderPeer, "the other device runs an older Glintpost; update both"));
    }
    const std::uint64_t length = byte_order::load_le(header.data() + 5, 4);
    // The length is checked before the body is allocated or read.
    if (length > kMaxHandshakeBody) return fail(CoreError::fast("fast handshake too large"));
    Bytes body(length);
    if (auto read = read_exact(stream, body); !read) return fail(read.error());
    return body;
}

}  // namespace glint::wifi
