#pragma once

#include <array>
#include <cstdint>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/wifi/secret.hpp"

namespace glint::wifi {

// SPAKE2 over the Ed25519 group, in its asymmetric form: side A sends
// 'A' || x*B + pw*M, side B sends 'B' || y*B + pw*N; both end with
// SHA-256(SHA-256(pw) || SHA-256(idA) || SHA-256(idB) || X || Y || K).
class Spake2 {
public:
    enum class Side { A, B };
    static constexpr std::size_t kMessageSize = 33;
    using Message = std::array<std::uint8_t, kMessageSize>;
    using Scalar = Secret<32>;  // little-endian, reduced mod the group order

    // Starts with a fresh random secret scalar.
    static Result<Spake2> start(Side side, ByteView password, ByteView id_a, ByteView id_b);
    // Starts with a given secret scalar (known-answer checks).
    static Result<Spake2> start_with_scalar(Side side, ByteView password, ByteView id_a, ByteView id_b,
                                            const Scalar& secret);

    const Message& message() const { return message_; }

    // The shared key from the peer's message; "fast: bad handshake" when the
    // message has the wrong side byte or length or is not a usable point.
    Result<SecretKey> finish(ByteView peer_message) const;

private:
    Spake2() = default;

    Side side_ = Side::A;
    Scalar secret_;
    Scalar password_scalar_;
    Secret<32> password_hash_;  // SHA-256 of the password, for the transcript
    std::array<std::uint8_t, 32> id_a_hash_{};
    std::array<std::uint8_t, 32> id_b_hash_{};
    Message message_{};
};

// The password's scalar: HKDF-SHA256 (empty salt, info "SPAKE2 pw", 48 bytes)
// read big-endian and reduced modulo the group order, as little-endian bytes.
Spake2::Scalar spake2_password_scalar(ByteView password);

// The transcript hash that yields the key.
SecretKey spake2_transcript_hash(ByteView password, ByteView id_a, ByteView id_b, ByteView x, ByteView y, ByteView k);

}  // namespace glint::wifi
