#pragma once

#include <string_view>

#include "glint/base/core_error.hpp"
#include "glint/wifi/fast_session.hpp"
#include "glint/wifi/tcp.hpp"

namespace glint::wifi {

// The sending device offers and listens (SPAKE2 side B); the receiving
// device fetches and connects (side A).
enum class FastRole { Offer, Fetch };

// Turns a connected stream into a session keyed from the PIN. Owns the
// stream: on failure it is closed before the error returns. A PIN mismatch
// is told apart from other failures as "wrong PIN".
Result<FastSession> handshake(TcpStream stream, std::string_view pin, FastRole role);

}  // namespace glint::wifi
