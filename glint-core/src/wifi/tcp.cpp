/*
 * TCP plumbing for the Wi-Fi transfer: listening, accepting with cancellation, connecting with a
 * timeout, and exact reads and writes. listen_on binds only addresses that is_local_address
 * accepts, while listen_on_every_address binds the wildcard, dual-stack when an IPv6 socket can be
 * made. Sockets are created close-on-exec. Accepting and connecting switch to non-blocking only
 * while they wait and hand back blocking streams, which prepare then sets to send segments at once
 * and to time out sends and receives after 15 seconds. Such a timeout reaches callers of
 * read_exact or write_all as the connection error "timed out".
 */
#include "glint/wifi/tcp.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "glint/base/posix_io.hpp"
#include "glint/wifi/local_address.hpp"

namespace glint::wifi {

namespace {

constexpr int kCancelPollMs = 50;
constexpr int kIoTimeoutSeconds = 15;

CoreError io_error_from_errno(int error_number) {
    // An expired SO_RCVTIMEO or SO_SNDTIMEO makes recv or send fail with EAGAIN or EWOULDBLOCK, so
    // these are reported as a timeout.
    if (error_number == EAGAIN || error_number == EWOULDBLOCK || error_number == ETIMEDOUT) {
        return CoreError::connection("timed out");
    }
    return CoreError::io_errno(error_number);
}

Result<void> set_blocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return fail(CoreError::io_errno(errno));
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    // F_SETFL is called only when the flag actually changes.
    if (wanted != flags && fcntl(fd, F_SETFL, wanted) != 0) return fail(CoreError::io_errno(errno));
    return {};
}

Result<Descriptor> new_tcp_socket(const SocketAddress& address) {
    const int fd = ::socket(address.ip.is_v4() ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(CoreError::io_errno(errno));
    return Descriptor(fd);
}

// The address that getsockname or getpeername gives for a socket.
Result<SocketAddress> socket_address(int fd, int (*query)(int, sockaddr*, socklen_t*)) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    // length goes in as the buffer size and comes back as the address's size; from_sockaddr yields
    // nothing for a family that is not IP.
    if (query(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return fail(CoreError::io_errno(errno));
    const auto address = from_sockaddr(reinterpret_cast<const sockaddr*>(&storage));
    if (!address) return fail(CoreError::io("unknown address family"));
    return *address;
}

}  // namespace

Result<void> check_address(const SocketAddress& address) {
    if (!is_local_address(address.ip)) return fail(CoreError::bind_address_not_allowed(to_text(address)));
    return {};
}

Result<TcpListener> listen_on(const SocketAddress& address) {
    if (auto checked = check_address(address); !checked) return fail(checked.error());
    auto socket = new_tcp_socket(address);
    if (!socket) return fail(socket.error());
    const int fd = socket->get();
    const int on = 1;
    // Lets the port be bound again while old connections on it linger in TIME_WAIT; a failure here
    // is ignored.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage;
    const socklen_t length = to_sockaddr(address, storage);
    // Up to 16 connections may wait to be accepted.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 || ::listen(fd, 16) != 0) {
        return fail(CoreError::io_errno(errno));
    }
    return TcpListener{std::move(*socket)};
}

Result<TcpListener> listen_on_every_address(std::uint16_t port) {
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool v6 = fd >= 0;
    // IPv6 is tried first; IPv4 is used only when no IPv6 socket can be made.
    if (!v6) fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(CoreError::io_errno(errno));
    Descriptor socket(fd);
    const int on = 1;
    const int off = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        // With IPV6_V6ONLY off the one socket also takes IPv4 peers as mapped addresses; the
        // result is not checked.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        auto* any = reinterpret_cast<sockaddr_in6*>(&storage);
        any->sin6_family = AF_INET6;
        any->sin6_addr = in6addr_any;
        // Port 0 lets the system choose a free port, which local_address then reports.
        any->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    } else {
        auto* any = reinterpret_cast<sockaddr_in*>(&storage);
        any->sin_family = AF_INET;
        any->sin_addr.s_addr = htonl(INADDR_ANY);
        any->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 || ::listen(fd, 16) != 0) {
        return fail(CoreError::io_errno(errno));
    }
    return TcpListener{std::move(socket)};
}

Result<SocketAddress> local_address(const TcpListener& listener) {
    return socket_address(listener.socket.get(), ::getsockname);
}

Result<AcceptedConnection> accept_connection(const TcpListener& listener, const std::atomic<bool>& cancel) {
    const int fd = listener.socket.get();
    // The listener is left non-blocking after this returns.
    if (auto nonblocking = set_blocking(fd, false); !nonblocking) return fail(nonblocking.error());
    for (;;) {
        if (cancel.load()) return fail(CoreError::cancelled());
        // Waiting in poll rather than sleeping lets a connection in at once
        // while the flag is still looked at every 50 ms.
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kCancelPollMs);
        // An interrupted poll or a quiet 50 ms both loop back to look at the cancel flag.
        if (ready < 0 && errno != EINTR) return fail(CoreError::io_errno(errno));
        if (ready <= 0) continue;
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        // accept4 without SOCK_NONBLOCK hands back a blocking stream.
        const int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
        if (client < 0) {
            // A connection that went away between poll and accept4 is not a failure of the
            // listener, so these retry.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED ||
                errno == ETIMEDOUT) {
                continue;
            }
            return fail(CoreError::io_errno(errno));
        }
        TcpStream stream{Descriptor(client)};
        const auto peer = from_sockaddr(reinterpret_cast<const sockaddr*>(&storage));
        if (!peer) continue;  // not an IP peer: nothing to talk to
        return AcceptedConnection{std::move(stream), *peer};
    }
}

Result<TcpStream> connect_to(const SocketAddress& address, std::chrono::milliseconds timeout) {
    auto socket = new_tcp_socket(address);
    if (!socket) return fail(socket.error());
    const int fd = socket->get();
    if (auto nonblocking = set_blocking(fd, false); !nonblocking) return fail(nonblocking.error());
    sockaddr_storage storage;
    const socklen_t length = to_sockaddr(address, storage);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        // A non-blocking connect normally reports EINPROGRESS; any other error fails at once.
        if (errno != EINPROGRESS) return fail(CoreError::io_errno(errno));
        pollfd waiting{fd, POLLOUT, 0};
        int ready;
        do {
            // An interrupted poll starts over with the full timeout.
            ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return fail(CoreError::io_errno(errno));
        if (ready == 0) return fail(CoreError::connection("connection timed out"));
        int error = 0;
        socklen_t error_length = sizeof error;
        // Once the socket is writable, SO_ERROR holds the outcome of the connect; 0 means
        // connected.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_length) != 0) return fail(CoreError::io_errno(errno));
        if (error != 0) return fail(CoreError::io_errno(error));
    }
    // The stream goes back to blocking, so later reads and writes rely on the timeouts set by
    // prepare.
    if (auto blocking = set_blocking(fd, true); !blocking) return fail(blocking.error());
    return TcpStream{std::move(*socket)};
}

Result<void> prepare(TcpStream& stream) {
    const int fd = stream.socket.get();
    const int on = 1;
    const timeval timeout{kIoTimeoutSeconds, 0};
    // TCP_NODELAY sends small messages without waiting to combine them.
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
        return fail(CoreError::io_errno(errno));
    }
    return {};
}

Result<SocketAddress> peer_address(const TcpStream& stream) {
    return socket_address(stream.socket.get(), ::getpeername);
}

bool wait_for_data(const TcpStream& stream, std::chrono::milliseconds limit) {
    pollfd waiting{stream.socket.get(), POLLIN, 0};
    int ready;
    do {
        // A negative limit is clamped to 0, so poll only looks without waiting.
        ready = ::poll(&waiting, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(limit.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    // A timeout or a poll error both mean no data.
    if (ready <= 0) return false;
    // A shut-down socket reports both; a closing peer reports POLLIN alone.
    return (waiting.revents & POLLIN) != 0 && (waiting.revents & POLLHUP) == 0;
}

Result<void> read_exact(TcpStream& stream, std::span<std::uint8_t> out) {
    const int fd = stream.socket.get();
    const auto got = repeat_until_done(
        out.size(), [&](std::size_t done) { return ::recv(fd, out.data() + done, out.size() - done, 0); },
        io_error_from_errno);
    if (!got) return fail(got.error());
    // Fewer bytes than asked with no error is reported as the peer closing early.
    if (*got < out.size()) return fail(CoreError::connection("connection closed early"));
    return {};
}

Result<void> write_all(TcpStream& stream, ByteView data) {
    const int fd = stream.socket.get();
    // MSG_NOSIGNAL: a peer that went away is an error, not a SIGPIPE.
    const auto sent = repeat_until_done(
        data.size(), [&](std::size_t done) { return ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL); },
        io_error_from_errno);
    if (!sent) return fail(sent.error());
    // A short count with no error is reported as EIO.
    if (*sent < data.size()) return fail(CoreError::io_errno(EIO));
    return {};
}

}  // namespace glint::wifi
