/*
 * Runs a SPAKE2 password-authenticated key exchange over Ed25519 with libsodium. start draws a
 * random secret scalar, while start_with_scalar takes one given. The password becomes a scalar
 * through HKDF-SHA256 and reduction, and each side's message is its side byte followed by secret*B
 * plus pw times M for side A or N for side B. finish checks the peer's message, takes off the
 * peer's blinding and multiplies by its own secret, then hashes password, both identities, both
 * elements and the shared point into the key. Both sides order the elements A first, B second, so
 * their transcripts match.
 */
#include "glint/wifi/spake2.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace glint::wifi {

namespace {

using Point = std::array<std::uint8_t, 32>;

// The group's fixed blinding elements, shared by every interoperable implementation.
constexpr Point kPointM = {0x15, 0xcf, 0xd1, 0x8e, 0x38, 0x59, 0x52, 0x98, 0x2b, 0x6a, 0x8f,
                           0x8c, 0x78, 0x54, 0x96, 0x3b, 0x58, 0xe3, 0x43, 0x88, 0xc8, 0xe6,
                           0xda, 0xe8, 0x91, 0xdb, 0x75, 0x64, 0x81, 0xa0, 0x23, 0x12};
constexpr Point kPointN = {0xf0, 0x4f, 0x2e, 0x7e, 0xb7, 0x34, 0xb2, 0xa8, 0xf8, 0xb4, 0x72,
                           0xea, 0xf9, 0xc3, 0xc6, 0x32, 0x57, 0x6a, 0xc6, 0x4a, 0xea, 0x65,
                           0x0b, 0x49, 0x6a, 0x8a, 0x20, 0xff, 0x00, 0xe5, 0x83, 0xc3};

// Each message opens with its sender's side byte, so finish can turn away a message from its own
// side, such as its own message sent back.
constexpr std::uint8_t side_byte(Spake2::Side side) { return side == Spake2::Side::A ? 'A' : 'B'; }

std::array<std::uint8_t, 32> sha256(ByteView data) {
    std::array<std::uint8_t, 32> out;
    crypto_hash_sha256(out.data(), data.data(), data.size());
    return out;
}

// Parts left out default to empty views, and an update with no bytes adds nothing, so the result
// is the HMAC of the given parts joined together. The state is wiped since it holds pads derived
// from the key.
Secret<32> hmac_sha256(ByteView key, ByteView first, ByteView second = {}, ByteView third = {}) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    crypto_auth_hmacsha256_update(&state, first.data(), first.size());
    crypto_auth_hmacsha256_update(&state, second.data(), second.size());
    crypto_auth_hmacsha256_update(&state, third.data(), third.size());
    Secret<32> out;
    crypto_auth_hmacsha256_final(&state, out.data());
    wipe(&state, sizeof state);
    return out;
}

// HKDF-SHA256 with an empty salt (HMAC pads it to zeros), producing 48 bytes.
Secret<48> hkdf_sha256_48(ByteView ikm, ByteView info) {
    const std::array<std::uint8_t, 32> zero_salt{};
    const Secret<32> prk = hmac_sha256(zero_salt, ikm);
    const std::uint8_t one = 1, two = 2;
    // Expand step: T1 = HMAC(prk, info, 1) and T2 = HMAC(prk, T1, info, 2); the output is T1 and
    // the first 16 bytes of T2, 48 bytes in all.
    const Secret<32> t1 = hmac_sha256(prk.bytes, info, ByteView(&one, 1));
    const Secret<32> t2 = hmac_sha256(prk.bytes, t1.bytes, info, ByteView(&two, 1));
    Secret<48> out;
    std::memcpy(out.data(), t1.data(), 32);
    std::memcpy(out.data() + 32, t2.data(), 16);
    return out;
}

// The parts are joined with no lengths between them; in finish each is 32 bytes, so the boundaries
// are fixed.
SecretKey transcript(ByteView password_hash, ByteView id_a_hash, ByteView id_b_hash, ByteView x, ByteView y,
                     ByteView k) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    for (ByteView part : {password_hash, id_a_hash, id_b_hash, x, y, k}) {
        crypto_hash_sha256_update(&state, part.data(), part.size());
    }
    SecretKey out;
    crypto_hash_sha256_final(&state, out.data());
    wipe(&state, sizeof state);
    return out;
}

}  // namespace

Spake2::Scalar spake2_password_scalar(ByteView password) {
    const Secret<48> wide = hkdf_sha256_48(password, as_bytes("SPAKE2 pw"));
    // The 48 bytes are a big-endian number; the reduction wants 64 little-endian bytes.
    Secret<64> little;
    std::reverse_copy(wide.bytes.begin(), wide.bytes.end(), little.bytes.begin());
    Spake2::Scalar out;
    // Reduces the 64-byte number modulo the group order, giving the password scalar.
    crypto_core_ed25519_scalar_reduce(out.data(), little.data());
    return out;
}

// Builds the same key finish would from elements and a shared point given directly, hashing the
// password and both identities first.
SecretKey spake2_transcript_hash(ByteView password, ByteView id_a, ByteView id_b, ByteView x, ByteView y, ByteView k) {
    Secret<32> password_hash;
    password_hash.bytes = sha256(password);
    return transcript(password_hash.bytes, sha256(id_a), sha256(id_b), x, y, k);
}

Result<Spake2> Spake2::start(Side side, ByteView password, ByteView id_a, ByteView id_b) {
    // sodium_init returns 1 when already initialised; only a negative value means failure.
    if (sodium_init() < 0) return fail(CoreError::fast(WifiReason::Unavailable, "crypto unavailable"));
    Scalar secret;
    crypto_core_ed25519_scalar_random(secret.data());
    return start_with_scalar(side, password, id_a, id_b, secret);
}

Result<Spake2> Spake2::start_with_scalar(Side side, ByteView password, ByteView id_a, ByteView id_b,
                                         const Scalar& secret) {
    Spake2 state;
    state.side_ = side;
    state.secret_ = secret;
    state.password_scalar_ = spake2_password_scalar(password);
    state.password_hash_.bytes = sha256(password);
    state.id_a_hash_ = sha256(id_a);
    state.id_b_hash_ = sha256(id_b);

    // element = secret*B + pw*(M for A, N for B)
    const Point& blind = side == Side::A ? kPointM : kPointN;
    Secret<32> public_part, blinding;
    // The noclamp functions use the scalar as it is; libsodium fails them when the result would be
    // the identity point, which is turned into a failed handshake.
    if (crypto_scalarmult_ed25519_base_noclamp(public_part.data(), state.secret_.data()) != 0 ||
        crypto_scalarmult_ed25519_noclamp(blinding.data(), state.password_scalar_.data(), blind.data()) != 0 ||
        crypto_core_ed25519_add(state.message_.data() + 1, public_part.data(), blinding.data()) != 0) {
        return fail(CoreError::fast("bad handshake"));
    }
    state.message_[0] = side_byte(side);
    return state;
}

Result<SecretKey> Spake2::finish(ByteView peer_message) const {
    const Side peer = side_ == Side::A ? Side::B : Side::A;
    // The message must have the expected length and carry the other side's byte.
    if (peer_message.size() != kMessageSize || peer_message[0] != side_byte(peer)) {
        return fail(CoreError::fast("bad handshake"));
    }
    const ByteView peer_element = peer_message.subspan(1);
    // Canonical, on the curve, in the prime-order subgroup, not of small order.
    if (crypto_core_ed25519_is_valid_point(peer_element.data()) != 1) return fail(CoreError::fast("bad handshake"));

    // K = secret * (peer element - pw*(peer's blinding element))
    const Point& peer_blind = peer == Side::A ? kPointM : kPointN;
    Secret<32> blinding, unblinded, shared;
    // Takes away pw times the peer's blinding element, leaving the peer's secret times B, then
    // multiplies by the own secret, so both sides reach the same point.
    if (crypto_scalarmult_ed25519_noclamp(blinding.data(), password_scalar_.data(), peer_blind.data()) != 0 ||
        crypto_core_ed25519_sub(unblinded.data(), peer_element.data(), blinding.data()) != 0 ||
        crypto_scalarmult_ed25519_noclamp(shared.data(), secret_.data(), unblinded.data()) != 0) {
        return fail(CoreError::fast("bad handshake"));
    }
    const ByteView own_element = ByteView(message_).subspan(1);
    // x is always A's element and y always B's, whichever side this is.
    const ByteView x = side_ == Side::A ? own_element : peer_element;
    const ByteView y = side_ == Side::A ? peer_element : own_element;
    return transcript(password_hash_.bytes, id_a_hash_, id_b_hash_, x, y, shared.bytes);
}

}  // namespace glint::wifi
