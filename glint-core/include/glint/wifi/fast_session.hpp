#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/wifi/secret.hpp"
#include "glint/wifi/tcp.hpp"

namespace glint::wifi {

// Plaintext and sealed limits of one encrypted message (1 MiB + 64, plus the tag).
inline constexpr std::size_t kMaxMessagePlaintext = 1'048'640;
inline constexpr std::size_t kMaxMessageSealed = kMaxMessagePlaintext + 16;

// One authenticated, encrypted connection. Keys are wiped and the socket is
// closed when the session goes away.
struct FastSession {
    TcpStream socket;
    SecretKey send_key;
    std::uint64_t send_counter = 0;
    SecretKey receive_key;
    std::uint64_t receive_counter = 0;

    // Reused message buffers, made on first use (one message each way).
    std::unique_ptr<std::uint8_t[]> outgoing;
    std::unique_ptr<std::uint8_t[]> incoming;
};

FastSession make_session(TcpStream socket, const SecretKey& send_key, const SecretKey& receive_key);

// Seals `plaintext` and writes length and sealed bytes in one write.
Result<void> send_message(FastSession& session, ByteView plaintext);
// The same for a plaintext made of `head` followed by `body`, without joining them first.
Result<void> send_message(FastSession& session, ByteView head, ByteView body);

// The same for a plaintext of `length` bytes that `fill` writes straight
// into the sealing buffer (a chunk read from a file).
using MessageFiller = std::function<Result<void>(std::span<std::uint8_t>)>;
Result<void> send_message_filled(FastSession& session, std::size_t length, const MessageFiller& fill);

// The next message's plaintext; the view lasts until the next receive.
Result<ByteView> receive_message(FastSession& session);

}  // namespace glint::wifi
