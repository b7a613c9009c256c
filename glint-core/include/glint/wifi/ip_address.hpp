#pragma once

#include <array>
#include <cstdint>
#include <expected>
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

// fe80::/10: such an address is reachable only through the interface it is
// on, so a socket needs that interface's index as well.
bool is_ipv6_link_local(const IpAddress& ip);

struct SocketAddress {
    IpAddress ip;
    std::uint16_t port = 0;
    std::uint32_t scope_id = 0;  // IPv6 only: the interface index, 0 for none
    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// "1.2.3.4:80", "[::1]:80" or "[fe80::1%eth0]:80" (the interface by name,
// or by number when it has no name any more).
std::string to_text(const SocketAddress& address);
// Reads "1.2.3.4:80", "[::1]:80" or "[fe80::1%eth0]:80"; the interface after
// "%" is a name of this machine's (or its index), an IPv6 address only.
std::optional<SocketAddress> parse_socket_address(std::string_view text);

// Why an address a person typed cannot be used.
enum class TypedAddressError {
    NotAnAddress,
    UnknownInterface,  // the name after "%" is no interface of this machine
    InterfaceMissing,  // a link-local IPv6 address without "%interface"
};
enum class PortRule { Required, Optional };
// An address given on the command line: as parse_socket_address, or with
// PortRule::Optional also a bare "1.2.3.4" or "fe80::1%eth0" (port 0). A
// link-local IPv6 address must name its interface: without it the system
// can only answer "Invalid argument".
std::expected<SocketAddress, TypedAddressError> parse_typed_address(std::string_view text, PortRule port);

// Conversions to and from the system's socket address records.
std::optional<SocketAddress> from_sockaddr(const sockaddr* address);
// Fills `out` and returns the length to pass to bind/connect.
unsigned to_sockaddr(const SocketAddress& address, sockaddr_storage& out);

}  // namespace glint::wifi
