/*
 * Seals and opens the messages of an established session with ChaCha20-Poly1305. On the wire each
 * message is a 4-byte little-endian length of the sealed text, followed by the sealed text: the
 * plaintext with a 16-byte tag appended. Each direction has its own key and counter, and a
 * message's counter value is its nonce, so both ends must send and receive in the same order. The
 * buffer for each direction is allocated on first use and then reused.
 */
#include "glint/wifi/fast_session.hpp"

#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <limits>
#include <new>

#include "glint/base/byte_order.hpp"

namespace glint::wifi {

namespace {

constexpr std::size_t kTagSize = crypto_aead_chacha20poly1305_ietf_ABYTES;
constexpr std::size_t kLengthSize = 4;
constexpr std::size_t kBufferSize = kLengthSize + kMaxMessageSealed;
static_assert(kTagSize == 16);

using Nonce = std::array<std::uint8_t, crypto_aead_chacha20poly1305_ietf_NPUBBYTES>;

// Four zero bytes, then the message number as 64-bit little-endian.
Nonce nonce_for(std::uint64_t number) {
    Nonce nonce{};
    byte_order::store_le(nonce.data() + 4, number, 8);
    return nonce;
}

// Hands out the current value and advances the counter. The largest value is never handed out, so
// a direction refuses further messages rather than repeat a nonce.
Result<std::uint64_t> take_message_number(std::uint64_t& counter) {
    if (counter == std::numeric_limits<std::uint64_t>::max()) return fail(CoreError::fast("nonce exhausted"));
    return counter++;
}

// ChaCha20-Poly1305 (IETF, 12-byte nonce, no associated data) in place, the
// tag after the text. OpenSSL's vector code seals and opens a 1 MiB message
// several times faster than libsodium's; the bytes are the same.
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const EVP_CIPHER* aead() {
    // Fetched once, on the first call, and kept for the process's life; if the fetch fails it
    // stays null and every seal and open returns false.
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "ChaCha20-Poly1305", nullptr);
    return cipher;
}

// Writes the sealed text over the plaintext and the 16-byte tag at text + length, so the buffer
// must hold length + 16 bytes. For empty text only the update is skipped; the final step and the
// tag still run.
bool seal_in_place(const SecretKey& key, const Nonce& nonce, std::uint8_t* text, std::size_t length) {
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    return context && aead() != nullptr &&
           EVP_EncryptInit_ex(context.get(), aead(), nullptr, key.data(), nonce.data()) == 1 &&
           (length == 0 || EVP_EncryptUpdate(context.get(), text, &written, text, static_cast<int>(length)) == 1) &&
           EVP_EncryptFinal_ex(context.get(), text + length, &written) == 1 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize, text + length) == 1;
}

// Checks the tag that follows `length` bytes of sealed text and opens the text.
bool open_in_place(const SecretKey& key, const Nonce& nonce, std::uint8_t* text, std::size_t length) {
    CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int written = 0;
    // The expected tag is set before decryption, and the final step is where it is checked,
    // returning false on a mismatch.
    return context && aead() != nullptr &&
           EVP_DecryptInit_ex(context.get(), aead(), nullptr, key.data(), nonce.data()) == 1 &&
           EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize, text + length) == 1 &&
           (length == 0 || EVP_DecryptUpdate(context.get(), text, &written, text, static_cast<int>(length)) == 1) &&
           EVP_DecryptFinal_ex(context.get(), text + length, &written) == 1;
}

Result<std::uint8_t*> buffer(std::unique_ptr<std::uint8_t[]>& slot) {
    // kBufferSize covers the length prefix plus the largest sealed message, so one allocation
    // serves every later call.
    if (!slot) slot.reset(new (std::nothrow) std::uint8_t[kBufferSize]);
    if (!slot) return fail(CoreError::out_of_memory());
    return slot.get();
}

}  // namespace

FastSession make_session(TcpStream socket, const SecretKey& send_key, const SecretKey& receive_key) {
    // Picks the fastest cipher code for this processor; safe to call again.
    [[maybe_unused]] const int ready = sodium_init();
    FastSession session;
    session.socket = std::move(socket);
    session.send_key = send_key;
    session.receive_key = receive_key;
    return session;
}

Result<void> send_message(FastSession& session, ByteView plaintext) { return send_message(session, plaintext, {}); }

Result<void> send_message(FastSession& session, ByteView head, ByteView body) {
    return send_message_filled(session, head.size() + body.size(), [&](std::span<std::uint8_t> text) -> Result<void> {
        if (!head.empty()) std::memcpy(text.data(), head.data(), head.size());
        if (!body.empty()) std::memcpy(text.data() + head.size(), body.data(), body.size());
        return {};
    });
}

Result<void> send_message_filled(FastSession& session, std::size_t length, const MessageFiller& fill) {
    if (length > kMaxMessagePlaintext) return fail(CoreError::fast("fast message too large"));
    const auto out = buffer(session.outgoing);
    if (!out) return fail(out.error());
    // The filler writes straight into the send buffer after the space for the prefix, so the
    // plaintext is sealed in place and sent with a single write.
    std::uint8_t* const text = *out + kLengthSize;
    if (auto filled = fill(std::span(text, length)); !filled) return filled;
    // A number is taken only after the fill succeeds, so a failed fill leaves the counter
    // unchanged.
    const auto number = take_message_number(session.send_counter);
    if (!number) return fail(number.error());

    const Nonce nonce = nonce_for(*number);
    if (!seal_in_place(session.send_key, nonce, text, length)) return fail(CoreError::fast("encrypt"));
    // Example: a 100-byte plaintext seals to 116 bytes and goes out as 120 bytes, prefixed 74 00
    // 00 00.
    const auto sealed = static_cast<std::uint32_t>(length + kTagSize);
    byte_order::store_le(*out, sealed, kLengthSize);
    return write_all(session.socket, ByteView(*out, kLengthSize + sealed));
}

Result<ByteView> receive_message(FastSession& session) {
    std::array<std::uint8_t, kLengthSize> length_bytes;
    if (auto read = read_exact(session.socket, length_bytes); !read) return fail(read.error());
    const auto sealed = static_cast<std::uint32_t>(byte_order::load_le(length_bytes.data(), kLengthSize));
    // The cap is checked before the buffer is allocated or any body byte is read.
    if (sealed > kMaxMessageSealed) return fail(CoreError::fast("fast length cap"));

    const auto in = buffer(session.incoming);
    if (!in) return fail(in.error());
    if (auto read = read_exact(session.socket, std::span(*in, sealed)); !read) return fail(read.error());
    // The number is taken before the tag is checked, so the counter stays in step with the sender
    // even when this message is then refused.
    const auto number = take_message_number(session.receive_counter);
    if (!number) return fail(number.error());
    if (sealed < kTagSize) return fail(CoreError::fast(WifiReason::AuthFailed, "fast auth failed"));

    const std::size_t length = sealed - kTagSize;
    const Nonce nonce = nonce_for(*number);
    if (!open_in_place(session.receive_key, nonce, *in, length))
        return fail(CoreError::fast(WifiReason::AuthFailed, "fast auth failed"));
    // The view points into the session's incoming buffer and holds only until the next
    // receive_message on this session.
    return ByteView(*in, length);
}

}  // namespace glint::wifi
