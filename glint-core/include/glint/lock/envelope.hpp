#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"

namespace glint::lock {

// A pack sealed under a password: a 52-byte header saying how the key was
// derived (Argon2id) followed by the pack under XChaCha20-Poly1305.
inline constexpr std::size_t kEnvelopeHeaderSize = 52;
inline constexpr std::size_t kEnvelopeTagSize = 16;
inline constexpr std::size_t kEnvelopeMinSize = kEnvelopeHeaderSize + kEnvelopeTagSize;  // 68
inline constexpr std::size_t kMinPasswordChars = 6;

// The header fields as stored (multi-byte values little-endian on the wire).
struct EnvelopeHeader {
    std::uint8_t version = 0;
    std::uint8_t scheme = 0;
    std::uint32_t memory_kib = 0;
    std::uint8_t iterations = 0;
    std::uint8_t lanes = 0;
    std::array<std::uint8_t, 16> salt{};
    std::array<std::uint8_t, 24> nonce{};
};

// True when the password is UTF-8 of at least kMinPasswordChars characters,
// the rule lock_payload applies.
bool password_long_enough(std::string_view password);

// Seals a pack. The password must hold at least 6 Unicode characters.
Result<Bytes> lock_payload(ByteView pack, std::string_view password);

// Opens an envelope back into the pack. Key settings outside the accepted
// ranges are refused before any key derivation.
Result<Bytes> unlock_payload(ByteView envelope, std::string_view password);

// True for bytes that are at least 68 long and begin with "GPSL".
bool is_protected(ByteView bytes);

// The header of bytes that pass `is_protected` (nothing is checked beyond the
// magic and length; no password is needed).
Result<EnvelopeHeader> read_envelope_header(ByteView envelope);

}  // namespace glint::lock
