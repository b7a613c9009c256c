#include "wifi/handshake_frame.hpp"

#include <array>
#include <cstring>

namespace glint::wifi {

namespace {

constexpr std::array<std::uint8_t, 4> kFrameMagic = {'G', 'P', 'F', 'T'};
constexpr std::size_t kHeaderSize = 9;

}  // namespace

Result<void> write_handshake_frame(TcpStream& stream, ByteView body) {
    if (body.size() > kMaxHandshakeBody) return fail(CoreError::fast("fast handshake too large"));
    std::array<std::uint8_t, kHeaderSize + kMaxHandshakeBody> frame;
    std::memcpy(frame.data(), kFrameMagic.data(), 4);
    frame[4] = kFastProtocolVersion;
    const auto length = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) frame[5 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    if (!body.empty()) std::memcpy(frame.data() + kHeaderSize, body.data(), body.size());
    return write_all(stream, ByteView(frame.data(), kHeaderSize + body.size()));
}

Result<Bytes> read_handshake_frame(TcpStream& stream) {
    std::array<std::uint8_t, kHeaderSize> header;
    if (auto read = read_exact(stream, header); !read) return fail(read.error());
    if (!std::equal(kFrameMagic.begin(), kFrameMagic.end(), header.begin())) {
        return fail(CoreError::fast("fast magic"));
    }
    if (header[4] != kFastProtocolVersion) {
        return fail(CoreError::fast("the other device runs an older Glintpost; update both"));
    }
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(header[5 + i]) << (8 * i);
    if (length > kMaxHandshakeBody) return fail(CoreError::fast("fast handshake too large"));
    Bytes body(length);
    if (auto read = read_exact(stream, body); !read) return fail(read.error());
    return body;
}

}  // namespace glint::wifi
