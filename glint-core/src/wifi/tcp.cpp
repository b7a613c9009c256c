#include "glint/wifi/tcp.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "glint/wifi/local_address.hpp"

namespace glint::wifi {

namespace {

constexpr int kCancelPollMs = 50;
constexpr int kIoTimeoutSeconds = 15;

CoreError io_error_from_errno(int error_number) {
    if (error_number == EAGAIN || error_number == EWOULDBLOCK || error_number == ETIMEDOUT) {
        return CoreError::io("timed out");
    }
    return CoreError::io_errno(error_number);
}

Result<void> set_blocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return fail(CoreError::io_errno(errno));
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (wanted != flags && fcntl(fd, F_SETFL, wanted) != 0) return fail(CoreError::io_errno(errno));
    return {};
}

Result<SocketHandle> new_tcp_socket(const SocketAddress& address) {
    const int fd = ::socket(address.ip.is_v4() ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(CoreError::io_errno(errno));
    return SocketHandle(fd);
}

}  // namespace

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

int SocketHandle::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void SocketHandle::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<void> check_address(const SocketAddress& address) {
    if (!is_local_address(address.ip)) return fail(CoreError::bind_address_not_allowed(to_text(address)));
    return {};
}

Result<TcpListener> listen_on(const SocketAddress& address) {
    if (auto checked = check_address(address); !checked) return fail(checked.error());
    auto socket = new_tcp_socket(address);
    if (!socket) return fail(socket.error());
    const int fd = socket->fd();
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage storage;
    const socklen_t length = to_sockaddr(address, storage);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0 || ::listen(fd, 16) != 0) {
        return fail(CoreError::io_errno(errno));
    }
    return TcpListener{std::move(*socket)};
}

Result<SocketAddress> local_address(const TcpListener& listener) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getsockname(listener.socket.fd(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return fail(CoreError::io_errno(errno));
    }
    const auto address = from_sockaddr(reinterpret_cast<const sockaddr*>(&storage));
    if (!address) return fail(CoreError::io("unknown address family"));
    return *address;
}

Result<AcceptedConnection> accept_connection(const TcpListener& listener, const std::atomic<bool>& cancel) {
    const int fd = listener.socket.fd();
    if (auto nonblocking = set_blocking(fd, false); !nonblocking) return fail(nonblocking.error());
    for (;;) {
        if (cancel.load()) return fail(CoreError::cancelled());
        // Waiting in poll rather than sleeping lets a connection in at once
        // while the flag is still looked at every 50 ms.
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kCancelPollMs);
        if (ready < 0 && errno != EINTR) return fail(CoreError::io_errno(errno));
        if (ready <= 0) continue;
        sockaddr_storage storage{};
        socklen_t length = sizeof storage;
        // accept4 without SOCK_NONBLOCK hands back a blocking stream.
        const int client = ::accept4(fd, reinterpret_cast<sockaddr*>(&storage), &length, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED ||
                errno == ETIMEDOUT) {
                continue;
            }
            return fail(CoreError::io_errno(errno));
        }
        TcpStream stream{SocketHandle(client)};
        const auto peer = from_sockaddr(reinterpret_cast<const sockaddr*>(&storage));
        if (!peer) continue;  // not an IP peer: nothing to talk to
        return AcceptedConnection{std::move(stream), *peer};
    }
}

Result<TcpStream> connect_to(const SocketAddress& address, std::chrono::milliseconds timeout) {
    auto socket = new_tcp_socket(address);
    if (!socket) return fail(socket.error());
    const int fd = socket->fd();
    if (auto nonblocking = set_blocking(fd, false); !nonblocking) return fail(nonblocking.error());
    sockaddr_storage storage;
    const socklen_t length = to_sockaddr(address, storage);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
        if (errno != EINPROGRESS) return fail(CoreError::io_errno(errno));
        pollfd waiting{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) return fail(CoreError::io_errno(errno));
        if (ready == 0) return fail(CoreError::io("connection timed out"));
        int error = 0;
        socklen_t error_length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_length) != 0) return fail(CoreError::io_errno(errno));
        if (error != 0) return fail(CoreError::io_errno(error));
    }
    if (auto blocking = set_blocking(fd, true); !blocking) return fail(blocking.error());
    return TcpStream{std::move(*socket)};
}

Result<void> prepare(TcpStream& stream) {
    const int fd = stream.socket.fd();
    const int on = 1;
    const timeval timeout{kIoTimeoutSeconds, 0};
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
        return fail(CoreError::io_errno(errno));
    }
    return {};
}

Result<SocketAddress> peer_address(const TcpStream& stream) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    if (getpeername(stream.socket.fd(), reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        return fail(CoreError::io_errno(errno));
    }
    const auto address = from_sockaddr(reinterpret_cast<const sockaddr*>(&storage));
    if (!address) return fail(CoreError::io("unknown address family"));
    return *address;
}

Result<void> read_exact(TcpStream& stream, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t got = ::recv(stream.socket.fd(), out.data() + done, out.size() - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return fail(CoreError::io("connection closed early"));
        } else if (errno != EINTR) {
            return fail(io_error_from_errno(errno));
        }
    }
    return {};
}

Result<void> write_all(TcpStream& stream, ByteView data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // MSG_NOSIGNAL: a peer that went away is an error, not a SIGPIPE.
        const ssize_t sent = ::send(stream.socket.fd(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno != EINTR) {
            return fail(io_error_from_errno(errno));
        }
    }
    return {};
}

}  // namespace glint::wifi
