#pragma once

#include <functional>
#include <string_view>

#include "glint/base/core_error.hpp"
#include "glint/wifi/fast_session.hpp"
#include "glint/wifi/tcp.hpp"

namespace glint::wifi {

// The sending device offers and listens (SPAKE2 side B); the receiving
// device fetches and connects (side A).
enum class FastRole { Offer, Fetch };

// Asked on the offer side once a peer's PIN claim has arrived, before it is
// checked: false leaves the claim unchecked (the send has no guesses left)
// and the handshake fails with "too many wrong PINs".
using ClaimGate = std::function<bool()>;

// Turns a connected stream into a session keyed from the PIN. Owns the
// stream: on failure it is closed before the error returns. A PIN mismatch
// is told apart from other failures as "wrong PIN".
Result<FastSession> handshake(TcpStream stream, std::string_view pin, FastRole role, const ClaimGate& gate = {});

// The offer side's answer to a connection while it sends to another
// receiver: the fetch side's first frame is read, then a frame "busy" comes
// in place of the SPAKE2 message, and the fetch side's handshake fails with
// the reason Busy instead of waiting on a connection nobody serves.
Result<void> tell_busy(TcpStream& stream);

}  // namespace glint::wifi
