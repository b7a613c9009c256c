/*
 * Tests the fast Wi-Fi session layer: a PIN handshake that turns two connected loopback streams
 * into FastSession objects, and the sealed messages sent over a session afterwards. Handshake
 * tests run the Offer role on an async thread and the Fetch role on the test thread, because each
 * side blocks reading the other's frames. Message tests either pair two sessions that hold
 * opposite fixed keys, or put one session against the bare TcpStream so the test can read and
 * write wire bytes itself. On the wire a message is a 4-byte little-endian length followed by a
 * ChaCha20-Poly1305 (IETF) sealed body whose nonce carries a per-direction counter. read_sealed
 * and framed convert between that wire form and the bare sealed bytes.
 */
#include <sodium.h>

#include <gtest/gtest.h>

#include <future>
#include <limits>

#include "glint/wifi/fast_session.hpp"
#include "glint/wifi/handshake.hpp"
#include "glint/wifi/spake2.hpp"
#include "loopback.hpp"
#include "session_pair.hpp"
#include "wifi/handshake_frame.hpp"

namespace glint::wifi {
namespace {

using test::connected_pair;
using test::le32;
using test::session_pair;
using test::write_raw;

// Both ends of one handshake, kept together so a test can check that the two sides agree, both on
// success and on the same error.
struct HandshakeOutcome {
    Result<FastSession> fetch;
    Result<FastSession> offer;
};

HandshakeOutcome run_handshake(std::string_view fetch_pin, std::string_view offer_pin) {
    auto [client, server] = connected_pair();
    // offer_pin is captured by reference; it stays alive because offer.get() waits for the thread
    // before this function returns.
    auto offer = std::async(std::launch::async, [&, server = std::move(server)]() mutable {
        return handshake(std::move(server), offer_pin, FastRole::Offer);
    });
    auto fetch = handshake(std::move(client), fetch_pin, FastRole::Fetch);
    return {std::move(fetch), offer.get()};
}

// A successful handshake must give matching keys that run in opposite directions, and messages
// must then pass both ways.
TEST(Handshake, SamePinGivesCrossMatchingKeysAndWorkingMessages) {
    auto outcome = run_handshake("0815", "0815");
    ASSERT_TRUE(outcome.fetch) << outcome.fetch.error().message();
    ASSERT_TRUE(outcome.offer) << outcome.offer.error().message();
    FastSession& fetch = *outcome.fetch;
    FastSession& offer = *outcome.offer;
    // Each side's send key is the other's receive key. The third check makes sure the two
    // directions do not share one key.
    EXPECT_EQ(fetch.send_key.bytes, offer.receive_key.bytes);
    EXPECT_EQ(offer.send_key.bytes, fetch.receive_key.bytes);
    EXPECT_NE(fetch.send_key.bytes, fetch.receive_key.bytes);

    ASSERT_TRUE(send_message(fetch, as_bytes("hello offer")));
    // Two parts passed to one send arrive as a single message, "hello fetch".
    ASSERT_TRUE(send_message(offer, as_bytes("hello "), as_bytes("fetch")));
    // Both sends finish before either receive on this one thread, so these small messages wait in
    // the loopback buffers.
    EXPECT_EQ(as_text(*receive_message(offer)), "hello offer");
    EXPECT_EQ(as_text(*receive_message(fetch)), "hello fetch");
}

// Two handshakes with the same PIN must give different keys, so the keys cannot come from the PIN
// alone.
TEST(Handshake, EveryConnectionGetsFreshKeys) {
    auto first = run_handshake("1111", "1111");
    auto second = run_handshake("1111", "1111");
    ASSERT_TRUE(first.fetch && second.fetch);
    EXPECT_NE(first.fetch->send_key.bytes, second.fetch->send_key.bytes);
}

// A PIN mismatch has to surface as wrong_pin on both ends, not as an I/O error or a frame error.
TEST(Handshake, DifferentPinsFailAsWrongPinOnBothSides) {
    auto outcome = run_handshake("1234", "4321");
    ASSERT_FALSE(outcome.fetch);
    ASSERT_FALSE(outcome.offer);
    EXPECT_EQ(outcome.fetch.error(), CoreError::wrong_pin());
    EXPECT_EQ(outcome.offer.error(), CoreError::wrong_pin());
}

// The Fetch side is driven by hand here: SPAKE2 side A with the handshake's two identities but
// another PIN, so it derives a different key than the offer side.
TEST(Handshake, OfferAnswersAWrongConfirmationWithZeros) {
    auto [client, server] = connected_pair();
    auto offer = std::async(std::launch::async, [server = std::move(server)]() mutable {
        return handshake(std::move(server), "1234", FastRole::Offer);
    });
    // A fetch side that knows another PIN: its confirmation cannot match.
    auto spake =
        Spake2::start(Spake2::Side::A, as_bytes("9999"), as_bytes("glintpost-fetch"), as_bytes("glintpost-offer"));
    ASSERT_TRUE(write_handshake_frame(client, spake->message()));
    // The offer side's SPAKE2 message is read and discarded; no key is derived from it.
    ASSERT_TRUE(read_handshake_frame(client));
    // 32 bytes of 0xAB stand in for a confirmation, and they cannot match what the offer side
    // expects.
    ASSERT_TRUE(write_handshake_frame(client, Bytes(32, 0xAB)));
    const auto answer = read_handshake_frame(client);
    ASSERT_TRUE(answer);
    // The offer side still answers with a full 32-byte frame, all zero bytes, and then reports
    // wrong_pin.
    EXPECT_EQ(*answer, Bytes(32, 0));
    EXPECT_EQ(offer.get().error(), CoreError::wrong_pin());
}

TEST(Handshake, RejectsBadFramesFromEitherSide) {
    struct Case {
        const char* name;
        Bytes raw;
        const char* message;
    };
    // Builds a raw handshake frame: 4 magic bytes, 1 version byte, a 4-byte little-endian body
    // length, then the body. The header is therefore 9 bytes long.
    auto frame = [](Bytes header_magic, std::uint8_t version, std::uint32_t length, Bytes body) {
        Bytes out = std::move(header_magic);
        out.push_back(version);
        const Bytes len = le32(length);
        out.insert(out.end(), len.begin(), len.end());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    const Bytes magic = {'G', 'P', 'F', 'T'};
    // A 33-byte SPAKE2 message: the side tag 'A' followed by a 32-byte element left all zero.
    Bytes side_a_message(33, 0);
    side_a_message[0] = 'A';
    // Only version 2 is accepted; versions 1 and 3 get the same text. The body cap is 256 bytes,
    // so a length of 257 or more is refused from the header alone. A well-formed message is 33
    // bytes, so a length of 32 or 0 is a bad handshake.
    const Case cases[] = {
        {"older version", frame(magic, 1, 33, Bytes(33, 0)),
         "fast: the other device runs an older Glintpost; update both"},
        {"newer version", frame(magic, 3, 33, Bytes(33, 0)),
         "fast: the other device runs an older Glintpost; update both"},
        {"wrong magic", frame({'G', 'P', 'F', 'X'}, 2, 33, Bytes(33, 0)), "fast: fast magic"},
        // Header only: the body must not be waited for.
        {"oversized body", frame(magic, 2, 257, {}), "fast: fast handshake too large"},
        {"huge body", frame(magic, 2, 0xFFFFFFFF, {}), "fast: fast handshake too large"},
        {"short message", frame(magic, 2, 32, Bytes(32, 0)), "fast: bad handshake"},
        {"empty message", frame(magic, 2, 0, {}), "fast: bad handshake"},
        {"all-zero element", frame(magic, 2, 33, side_a_message), "fast: bad handshake"},
    };
    // Every case runs against both roles, because each role reads its peer's first frame through
    // the same checks.
    for (const FastRole role : {FastRole::Offer, FastRole::Fetch}) {
        for (const Case& c : cases) {
            auto [ours, theirs] = connected_pair();
            Bytes raw = c.raw;
            // Offset 9 is the first body byte, the side tag (4 magic + 1 version + 4 length). Our
            // Fetch side expects a peer tagged 'B', so 'A' is swapped for 'B'. That leaves the
            // case's intended fault as the only one.
            if (role == FastRole::Fetch && raw.size() > 9 && raw[9] == 'A') raw[9] = 'B';
            // The whole bad input, at most 42 bytes, is written before the handshake starts, so it
            // waits in the socket buffer.
            write_raw(theirs, raw);
            const auto session = handshake(std::move(ours), "1234", role);
            ASSERT_FALSE(session) << c.name;
            EXPECT_EQ(session.error().message(), c.message) << c.name;
        }
    }
}

// A peer that closes before sending anything must give an Io error, not a handshake error.
TEST(Handshake, APeerThatHangsUpIsAnIoError) {
    auto [ours, theirs] = connected_pair();
    (void)theirs.socket.close();
    const auto session = handshake(std::move(ours), "1234", FastRole::Offer);
    ASSERT_FALSE(session);
    EXPECT_EQ(session.error().kind(), CoreError::Kind::Io);
}

// 256 is the largest body both reader and writer accept. The writer refuses 257 with the same
// message the reader uses.
TEST(HandshakeFrame, BodyOf256IsReadAnd257IsRefused) {
    auto [writer, reader] = connected_pair();
    ASSERT_TRUE(write_handshake_frame(writer, Bytes(256, 7)));
    EXPECT_EQ(*read_handshake_frame(reader), Bytes(256, 7));
    EXPECT_EQ(write_handshake_frame(writer, Bytes(257, 7)).error().message(), "fast: fast handshake too large");
}

// A session on one end and the raw stream on the other.
struct RawPeer {
    // Sends with key_filled(1) and receives with key_filled(2), so the test seals incoming bytes
    // with 2 and opens outgoing bytes with 1.
    FastSession session;
    // The other end of the connection. Through it the test sees and writes the unsealed wire
    // framing.
    TcpStream raw;
};

RawPeer raw_peer() {
    auto [x, y] = connected_pair();
    return {make_session(std::move(x), test::key_filled(1), test::key_filled(2)), std::move(y)};
}

// Reads one wire message: a 4-byte little-endian length, then exactly that many sealed bytes.
Bytes read_sealed(TcpStream& raw) {
    Bytes length(4);
    EXPECT_TRUE(read_exact(raw, length));
    // The top byte is widened before shifting by 24. Otherwise a byte of 0x80 or more would be
    // shifted as a signed int and overflow.
    const std::uint32_t n = length[0] | length[1] << 8 | length[2] << 16 | std::uint32_t(length[3]) << 24;
    Bytes sealed(n);
    EXPECT_TRUE(read_exact(raw, sealed));
    return sealed;
}

// The inverse of read_sealed: it puts the 4-byte little-endian length in front of the sealed
// bytes.
Bytes framed(const Bytes& sealed) {
    Bytes out = le32(static_cast<std::uint32_t>(sealed.size()));
    out.insert(out.end(), sealed.begin(), sealed.end());
    return out;
}

TEST(Messages, SizeLimitsAtTheBoundaries) {
    auto pair = session_pair();
    const Bytes largest(kMaxMessagePlaintext, 0x5A);
    // The largest message is received on another thread, because it may not fit in the socket
    // buffers and the send would block until it is read.
    auto receiver = std::async(std::launch::async, [&] {
        const auto message = receive_message(pair.b);
        return message ? Bytes(message->begin(), message->end()) : Bytes{};
    });
    ASSERT_TRUE(send_message(pair.a, largest));
    EXPECT_EQ(receiver.get().size(), kMaxMessagePlaintext);

    const Bytes too_large(kMaxMessagePlaintext + 1, 0);
    EXPECT_EQ(send_message(pair.a, too_large).error().message(), "fast: fast message too large");
    // A plaintext over the limit is refused even when it comes as the second of two parts.
    EXPECT_EQ(send_message(pair.a, Bytes(9), too_large).error().message(), "fast: fast message too large");
    // A refused message uses no number: the next one still opens.
    ASSERT_TRUE(send_message(pair.a, as_bytes("next")));
    // If the refused sends had used counter values, this receive would try another nonce and fail
    // authentication.
    EXPECT_EQ(as_text(*receive_message(pair.b)), "next");
}

TEST(Messages, IncomingLengthCapIsChecked) {
    {
        // The largest sealed length is read in full (and then fails to authenticate).
        auto peer = raw_peer();
        // The maximum sealed length is written on another thread, since it may exceed the socket
        // buffers. The receiver must read all of it before authentication fails.
        auto writer = std::async(std::launch::async, [&] { write_raw(peer.raw, framed(Bytes(kMaxMessageSealed, 1))); });
        EXPECT_EQ(receive_message(peer.session).error().message(), "fast: fast auth failed");
        writer.get();
    }
    {
        auto peer = raw_peer();
        // Only a header one byte over the cap is sent. The receiver must refuse it from the length
        // alone, without waiting for a body.
        write_raw(peer.raw, le32(kMaxMessageSealed + 1));
        EXPECT_EQ(receive_message(peer.session).error().message(), "fast: fast length cap");
    }
}

TEST(Messages, NonceIsFourZerosThenTheLittleEndianCounter) {
    auto peer = raw_peer();
    ASSERT_TRUE(send_message(peer.session, as_bytes("first")));
    ASSERT_TRUE(send_message(peer.session, as_bytes("second")));
    // The 12-byte nonce is 4 zero bytes followed by the 8-byte little-endian counter. The first
    // message uses counter 0 and the second uses 1, which sets byte 4.
    const std::array<std::array<std::uint8_t, 12>, 2> nonces = {{
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
    }};
    const char* texts[] = {"first", "second"};
    const SecretKey key = test::key_filled(1);
    for (int i = 0; i < 2; ++i) {
        const Bytes sealed = read_sealed(peer.raw);
        // The Poly1305 tag adds 16 bytes, so the plaintext is 16 bytes shorter than the sealed
        // data. The message is sealed with no additional data, so null is passed for it.
        Bytes opened(sealed.size() - 16);
        unsigned long long opened_length = 0;
        ASSERT_EQ(crypto_aead_chacha20poly1305_ietf_decrypt(opened.data(), &opened_length, nullptr, sealed.data(),
                                                            sealed.size(), nullptr, 0, nonces[i].data(), key.data()),
                  0);
        EXPECT_EQ(as_text(opened), texts[i]);
    }
}

// The sealed bytes are exactly those of libsodium's ChaCha20-Poly1305 (IETF),
// both ways, from an empty message to the largest one.
TEST(Messages, SealedBytesMatchTheReferenceCipherAtEverySize) {
    auto peer = raw_peer();
    // The sizes cover empty and one byte, both sides of the 64-byte ChaCha20 block, a length past
    // 4096, and the largest allowed message.
    const std::size_t sizes[] = {0, 1, 63, 64, 65, 4097, kMaxMessagePlaintext};
    std::uint64_t number = 0;
    for (const std::size_t size : sizes) {
        Bytes text(size);
        // The fill depends on both index and size, so a body sealed for one size cannot match
        // another.
        for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<std::uint8_t>(i * 7 + size);
        std::array<std::uint8_t, 12> nonce{};
        // Each message in either direction uses the next counter value. The session's send and
        // receive counters both advance once per round, so one number gives both nonces.
        for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(number >> (8 * i));
        ++number;
        auto expected_with = [&](const SecretKey& key) {
            Bytes sealed(size + 16);
            crypto_aead_chacha20poly1305_ietf_encrypt(sealed.data(), nullptr, text.data(), size, nullptr, 0, nullptr,
                                                      nonce.data(), key.data());
            return sealed;
        };

        // Sending runs on another thread, because the largest size can block until the test reads
        // it.
        auto sending = std::async(std::launch::async, [&] { return send_message(peer.session, text).has_value(); });
        EXPECT_EQ(read_sealed(peer.raw), expected_with(test::key_filled(1))) << size;
        EXPECT_TRUE(sending.get()) << size;

        // The incoming message is sealed with key_filled(2), the session's receive key, under the
        // same counter value.
        const Bytes incoming = framed(expected_with(test::key_filled(2)));
        auto writing = std::async(std::launch::async, [&] { write_raw(peer.raw, incoming); });
        const auto opened = receive_message(peer.session);
        writing.get();
        ASSERT_TRUE(opened) << size << ": " << opened.error().message();
        EXPECT_TRUE(std::equal(opened->begin(), opened->end(), text.begin(), text.end())) << size;
    }
}

TEST(Messages, AlteredReorderedOrShortMessagesFailAuthentication) {
    // Capture two sealed messages.
    Bytes first, second;
    {
        auto peer = raw_peer();
        ASSERT_TRUE(send_message(peer.session, as_bytes("one")));
        ASSERT_TRUE(send_message(peer.session, as_bytes("two")));
        first = read_sealed(peer.raw);
        second = read_sealed(peer.raw);
    }
    auto receiver_for = [](const Bytes& raw_bytes) {
        auto [x, y] = connected_pair();
        // Receives with key_filled(1), the key the captured messages were sealed with. Each
        // receiver is fresh, so it expects counter 0.
        FastSession session = make_session(std::move(x), test::key_filled(2), test::key_filled(1));
        write_raw(y, raw_bytes);
        return std::pair{std::move(session), std::move(y)};
    };
    // Flipping any single bit, in ciphertext or tag, must fail authentication.
    for (std::size_t bit = 0; bit < first.size() * 8; ++bit) {
        Bytes flipped = first;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        auto [session, raw] = receiver_for(framed(flipped));
        EXPECT_EQ(receive_message(session).error().message(), "fast: fast auth failed") << "bit " << bit;
    }
    {
        // "two" was sealed under counter 1. Delivered first, it is opened under counter 0 and
        // fails.
        Bytes swapped = framed(second);
        const Bytes then_first = framed(first);
        swapped.insert(swapped.end(), then_first.begin(), then_first.end());
        auto [session, raw] = receiver_for(swapped);
        EXPECT_EQ(receive_message(session).error().message(), "fast: fast auth failed");
    }
    {
        // Control case: the same two frames in order open fine, so the failure above comes from
        // the order alone.
        Bytes in_order = framed(first);
        const Bytes then_second = framed(second);
        in_order.insert(in_order.end(), then_second.begin(), then_second.end());
        auto [session, raw] = receiver_for(in_order);
        EXPECT_EQ(as_text(*receive_message(session)), "one");
        EXPECT_EQ(as_text(*receive_message(session)), "two");
    }
    // Bodies of 0, 1 and 15 bytes are shorter than the 16-byte tag. They report an authentication
    // failure, the same as tampering.
    for (std::uint32_t length : {0u, 1u, 15u}) {
        auto [session, raw] = receiver_for(framed(Bytes(length, 0)));
        EXPECT_EQ(receive_message(session).error().message(), "fast: fast auth failed") << length;
    }
}

TEST(Messages, CountersStopBeforeWrapping) {
    auto pair = session_pair();
    // The largest counter value is never used: the send is refused before anything is written.
    pair.a.send_counter = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(send_message(pair.a, as_bytes("x")).error().message(), "fast: nonce exhausted");
    pair.a.send_counter = 0;
    // After the refusal the session still sends once the counter is back in range.
    ASSERT_TRUE(send_message(pair.a, as_bytes("x")));
    pair.b.receive_counter = std::numeric_limits<std::uint64_t>::max();
    // The "x" sealed under counter 0 is waiting, but the receiver refuses at its own exhausted
    // counter before opening it.
    EXPECT_EQ(receive_message(pair.b).error().message(), "fast: nonce exhausted");
}

TEST(Messages, APeerThatHangsUpMidMessageIsAnIoError) {
    auto peer = raw_peer();
    // The header announces 100 bytes, but only 46 follow (50 minus the 4-byte header) before the
    // close. That must be an Io error, not an authentication failure.
    Bytes partial = le32(100);
    partial.resize(50);
    write_raw(peer.raw, partial);
    (void)peer.raw.socket.close();
    const auto message = receive_message(peer.session);
    ASSERT_FALSE(message);
    EXPECT_EQ(message.error().kind(), CoreError::Kind::Io);
}

}  // namespace
}  // namespace glint::wifi
