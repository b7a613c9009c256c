#pragma once

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/wifi/tcp.hpp"

namespace glint::wifi {

// Clear-text frames of the PIN handshake: "GPFT", version 2, a 32-bit
// little-endian body length of at most 256, then the body.
inline constexpr std::uint8_t kFastProtocolVersion = 2;
inline constexpr std::size_t kMaxHandshakeBody = 256;

Result<void> write_handshake_frame(TcpStream& stream, ByteView body);
Result<Bytes> read_handshake_frame(TcpStream& stream);

}  // namespace glint::wifi
