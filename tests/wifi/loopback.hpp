/*
 * Helpers for socket tests over the IPv4 loopback: a connected pair of TCP streams built by
 * listening, connecting and accepting on one thread, plus raw writes and little-endian encoding
 * for hand-made messages.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <utility>

#include "glint/wifi/tcp.hpp"

namespace glint::wifi::test {

// Port 0 lets the system pick a free port, which local_address then reads back.
inline SocketAddress loopback_v4(std::uint16_t port = 0) { return {IpAddress::v4(127, 0, 0, 1), port}; }

// Two ends of one TCP connection over 127.0.0.1.
inline std::pair<TcpStream, TcpStream> connected_pair() {
    auto listener = listen_on(loopback_v4());
    EXPECT_TRUE(listener);
    auto address = local_address(*listener);
    auto client = connect_to(*address, std::chrono::seconds(2));
    EXPECT_TRUE(client);
    // Never set: the client's connection is already queued, so accept need not be stopped.
    std::atomic<bool> cancel{false};
    auto accepted = accept_connection(*listener, cancel);
    EXPECT_TRUE(accepted);
    return {std::move(*client), std::move(accepted->stream)};
}

inline void write_raw(TcpStream& stream, const Bytes& bytes) { ASSERT_TRUE(write_all(stream, bytes)); }

// Low byte first, four bytes in all.
inline Bytes le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

}  // namespace glint::wifi::test
