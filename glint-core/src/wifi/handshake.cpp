/*
 * Runs the PIN handshake that turns a TCP connection into a fast session. Both sides exchange
 * SPAKE2 messages bound to the PIN and to fixed identities for each role. From the shared secret
 * they derive a root key and one key per direction, then prove to each other that they hold the
 * same root before a session is made. At each stage the fetch side speaks first and the offer side
 * answers. A sender already serving another receiver answers the first frame with a busy body
 * instead.
 */
#include "glint/wifi/handshake.hpp"

#include "glint/base/hash.hpp"
#include "glint/wifi/spake2.hpp"
#include "wifi/handshake_frame.hpp"

namespace glint::wifi {

namespace {

constexpr std::string_view kFetchIdentity = "glintpost-fetch";
constexpr std::string_view kOfferIdentity = "glintpost-offer";
// Shorter than any SPAKE2 message, so that it cannot be taken for one.
constexpr std::string_view kBusyBody = "busy";

struct SessionKeys {
    SecretKey root;
    SecretKey offer_to_fetch;
    SecretKey fetch_to_offer;
};

// The root comes from the SPAKE2 secret, and each direction key comes from the root under its own
// context string, so the two directions never share a key.
SessionKeys derive_keys(const SecretKey& spake_key) {
    SessionKeys keys;
    keys.root.bytes = blake3_derive_key("glintpost fast v2 root", spake_key.bytes);
    keys.offer_to_fetch.bytes = blake3_derive_key("glintpost fast v2 offer->fetch", keys.root.bytes);
    keys.fetch_to_offer.bytes = blake3_derive_key("glintpost fast v2 fetch->offer", keys.root.bytes);
    return keys;
}

SecretKey confirmation(const SecretKey& root, std::string_view side) {
    SecretKey out;
    out.bytes = blake3_keyed(root.bytes, as_bytes(side));
    return out;
}

// The size is compared first because the constant-time compare needs equal lengths; its timing
// does not depend on where the bytes differ.
bool confirms(const Bytes& body, const SecretKey& expected) {
    return body.size() == expected.size() && equal_in_constant_time(body.data(), expected.data(), expected.size());
}

// Both sides exchange their SPAKE2 messages; the fetch side speaks first.
Result<Bytes> exchange(TcpStream& stream, const Spake2& spake, FastRole role) {
    if (role == FastRole::Fetch) {
        if (auto sent = write_handshake_frame(stream, spake.message()); !sent) return fail(sent.error());
        auto peer = read_handshake_frame(stream);
        if (peer && as_text(*peer) == kBusyBody) {
            return fail(CoreError::fast(WifiReason::Busy, "sender busy with another receiver"));
        }
        return peer;
    }
    auto peer = read_handshake_frame(stream);
    if (!peer) return peer;
    if (auto sent = write_handshake_frame(stream, spake.message()); !sent) return fail(sent.error());
    return peer;
}

Result<void> confirm_as_fetch(TcpStream& stream, const SecretKey& root) {
    // The fetch side sends its proof first and only then reads the offer side's, so the offer side
    // sends its own proof only after it has checked the fetch side's.
    if (auto sent = write_handshake_frame(stream, confirmation(root, "fetch").bytes); !sent) return sent;
    const auto answer = read_handshake_frame(stream);
    if (!answer) return fail(answer.error());
    if (!confirms(*answer, confirmation(root, "offer"))) return fail(CoreError::wrong_pin());
    return {};
}

Result<void> confirm_as_offer(TcpStream& stream, const SecretKey& root, const ClaimGate& gate) {
    const auto claim = read_handshake_frame(stream);
    if (!claim) return fail(claim.error());
    // The gate is consulted for every claim, right or wrong, before the claim is checked; when it
    // refuses, nothing is written back.
    if (gate && !gate()) return fail(CoreError::too_many_wrong_pins());
    if (!confirms(*claim, confirmation(root, "fetch"))) {
        // Zeros tell the fetch side at once instead of leaving it waiting.
        const std::array<std::uint8_t, 32> zeros{};
        (void)write_handshake_frame(stream, zeros);
        return fail(CoreError::wrong_pin());
    }
    return write_handshake_frame(stream, confirmation(root, "offer").bytes);
}

}  // namespace

Result<void> tell_busy(TcpStream& stream) {
    // The fetch side's SPAKE2 message is read and discarded so that the busy reply arrives where
    // the fetch side expects the offer side's message.
    if (auto first = read_handshake_frame(stream); !first) return fail(first.error());
    return write_handshake_frame(stream, as_bytes(kBusyBody));
}

Result<FastSession> handshake(TcpStream stream, std::string_view pin, FastRole role, const ClaimGate& gate) {
    const auto side = role == FastRole::Fetch ? Spake2::Side::A : Spake2::Side::B;
    const auto spake = Spake2::start(side, as_bytes(pin), as_bytes(kFetchIdentity), as_bytes(kOfferIdentity));
    if (!spake) return fail(spake.error());

    const auto peer_message = exchange(stream, *spake, role);
    if (!peer_message) return fail(peer_message.error());
    const auto spake_key = spake->finish(*peer_message);
    if (!spake_key) return fail(CoreError::fast("bad handshake"));

    const SessionKeys keys = derive_keys(*spake_key);
    const auto confirmed =
        role == FastRole::Fetch ? confirm_as_fetch(stream, keys.root) : confirm_as_offer(stream, keys.root, gate);
    if (!confirmed) return fail(confirmed.error());

    // Each side sends with the key for its own direction and receives with the other, so the fetch
    // side's send key is the offer side's receive key.
    if (role == FastRole::Fetch) return make_session(std::move(stream), keys.fetch_to_offer, keys.offer_to_fetch);
    return make_session(std::move(stream), keys.offer_to_fetch, keys.fetch_to_offer);
}

}  // namespace glint::wifi
