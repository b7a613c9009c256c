#pragma once

#include <atomic>
#include <chrono>
#include <span>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/descriptor.hpp"
#include "glint/wifi/ip_address.hpp"

namespace glint::wifi {

struct TcpStream {
    Descriptor socket;
};

struct TcpListener {
    Descriptor socket;
};

struct AcceptedConnection {
    TcpStream stream;
    SocketAddress peer;
};

// "bind address not allowed: {address}" unless the address is local.
Result<void> check_address(const SocketAddress& address);

// Binds and listens after checking the address; port 0 lets the system choose.
Result<TcpListener> listen_on(const SocketAddress& address);
// Binds every address of the host, IPv6 and IPv4 (IPv4 alone when the system
// has no IPv6); the offer worker turns away peers that are not local.
Result<TcpListener> listen_on_every_address(std::uint16_t port);
Result<SocketAddress> local_address(const TcpListener& listener);

// Waits for one connection, looking at `cancel` at least every 50 ms;
// fails with `Cancelled` once it is set.
Result<AcceptedConnection> accept_connection(const TcpListener& listener, const std::atomic<bool>& cancel);

Result<TcpStream> connect_to(const SocketAddress& address, std::chrono::milliseconds timeout);

// No-delay on, 15-second read and write timeouts.
Result<void> prepare(TcpStream& stream);

Result<SocketAddress> peer_address(const TcpStream& stream);

// Waits until the peer has sent something or closed, at most `limit`; false
// on a timeout or once the stream was shut down.
bool wait_for_data(const TcpStream& stream, std::chrono::milliseconds limit);

// Fills `out` completely, or fails with an I/O error (also on a timeout or an early end).
Result<void> read_exact(TcpStream& stream, std::span<std::uint8_t> out);
Result<void> write_all(TcpStream& stream, ByteView data);

}  // namespace glint::wifi
