#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;
struct sockaddr_storage;

namespace glint::wifi {

// An IPv4 or IPv6 address as raw octets (IPv4 uses the first four).
struct IpAddress {
    enum class Family { V4, V6 };
    Family family = Family::V4;
    std::array<std::uint8_t, 16> octets{};

    static IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        return {Family::V4, {a, b, c, d}};
    }
    bool is_v4() const { return family == Family::V4; }
    friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// Reads dotted-quad IPv4 or the standard IPv6 text forms (no brackets, no zone).
std::optional<IpAddress> parse_ip_address(std::string_view text);
// Dotted quad, or the canonical compressed IPv6 form.
std::string to_text(const IpAddress& ip);

struct SocketAddress {
    IpAddress ip;
    std::uint16_t port = 0;
    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// "1.2.3.4:80" or "[fe80::1]:80".
std::string to_text(const SocketAddress& address);
// Reads "1.2.3.4:80" or "[::1]:80".
std::optional<SocketAddress> parse_socket_address(std::string_view text);

// Conversions to and from the system's socket address records.
std::optional<SocketAddress> from_sockaddr(const sockaddr* address);
// Fills `out` and returns the length to pass to bind/connect.
unsigned to_sockaddr(const SocketAddress& address, sockaddr_storage& out);

}  // namespace glint::wifi
