#pragma once

// A connected pair of stream sockets standing in for a TCP connection: the
// fuzz input is what the peer sent, written and then shut off, so that every
// read of the code under test ends instead of waiting.
#include <sys/socket.h>

#include <utility>

#include "glint/wifi/tcp.hpp"

namespace glint::fuzz {

struct PeerStream {
    wifi::TcpStream ours;
    wifi::TcpStream theirs;
};

inline PeerStream peer_stream() {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) __builtin_trap();
    // Room for any input the fuzzer makes, and for what the code writes back.
    const int size = 1 << 20;
    for (int end : ends) {
        ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(end, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    return {wifi::TcpStream{Descriptor(ends[0])}, wifi::TcpStream{Descriptor(ends[1])}};
}

// Writes `bytes` as the peer and closes the peer's sending side.
inline void peer_says(PeerStream& pair, ByteView bytes) {
    if (!bytes.empty() && !wifi::write_all(pair.theirs, bytes)) __builtin_trap();
    ::shutdown(pair.theirs.socket.get(), SHUT_WR);
}

}  // namespace glint::fuzz
