/*
 * Parses, prints and converts IP and socket addresses. Address text is split into a host, an
 * optional zone and an optional port. inet_pton parses the host, from_chars parses the port, and
 * the zone is resolved to an interface index on this machine. parse_socket_address demands a port;
 * parse_typed_address lets the caller choose, and also refuses an IPv6 link-local host given
 * without a zone. from_sockaddr and to_sockaddr convert to and from the system socket structures.
 */
#include "glint/wifi/ip_address.hpp"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstring>

#include <fmt/format.h>

namespace glint::wifi {

std::optional<IpAddress> parse_ip_address(std::string_view text) {
    // inet_pton wants a terminated string; an embedded NUL would cut it short.
    if (text.empty() || text.size() > 64 || text.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string terminated(text);
    IpAddress ip;
    // IPv4 is tried first and fills only the first four octets; IPv6 fills all sixteen.
    if (inet_pton(AF_INET, terminated.c_str(), ip.octets.data()) == 1) {
        ip.family = IpAddress::Family::V4;
        return ip;
    }
    if (inet_pton(AF_INET6, terminated.c_str(), ip.octets.data()) == 1) {
        ip.family = IpAddress::Family::V6;
        return ip;
    }
    return std::nullopt;
}

std::string to_text(const IpAddress& ip) {
    char buffer[INET6_ADDRSTRLEN] = {};
    // The buffer starts zeroed, so if inet_ntop fails the result is an empty string.
    inet_ntop(ip.is_v4() ? AF_INET : AF_INET6, ip.octets.data(), buffer, sizeof buffer);
    return buffer;
}

std::string to_text(const SocketAddress& address) {
    if (address.ip.is_v4()) return fmt::format("{}:{}", to_text(address.ip), address.port);
    // A zone is shown by interface name while its index still names one, otherwise by number, as
    // in [fe80::1%eth0]:80 or [fe80::1%3]:80.
    if (address.scope_id == 0) return fmt::format("[{}]:{}", to_text(address.ip), address.port);
    char name[IF_NAMESIZE] = {};
    if (if_indextoname(address.scope_id, name) == nullptr) {
        return fmt::format("[{}%{}]:{}", to_text(address.ip), address.scope_id, address.port);
    }
    return fmt::format("[{}%{}]:{}", to_text(address.ip), name, address.port);
}

bool is_ipv6_link_local(const IpAddress& ip) {
    // This is fe80::/10: the first byte is FE and the top two bits of the second byte are 10.
    return !ip.is_v4() && ip.octets[0] == 0xFE && (ip.octets[1] & 0xC0) == 0x80;
}

namespace {

// The pieces of "host", "host%zone", "[host%zone]:port" or "1.2.3.4:port".
struct AddressPieces {
    std::string_view host;
    std::optional<std::string_view> zone;
    std::optional<std::string_view> port;
};

std::optional<AddressPieces> split_address(std::string_view text, PortRule rule) {
    AddressPieces pieces;
    // Example: "[fe80::1%eth0]:8080" gives host fe80::1, zone eth0 and port 8080. A closing
    // bracket must be followed by a colon, so "[::1]" alone is refused under either rule.
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') return std::nullopt;
        pieces.host = text.substr(1, close - 1);
        pieces.port = text.substr(close + 2);
    } else if (const auto colon = text.find(':'); colon != std::string_view::npos && text.rfind(':') == colon) {
        pieces.host = text.substr(0, colon);  // only IPv4 has a single colon
        pieces.port = text.substr(colon + 1);
    } else {
        if (rule == PortRule::Required) return std::nullopt;  // IPv6 needs brackets before a port
        pieces.host = text;
    }
    // The zone is split off in every form, so an IPv4 host carrying a percent sign reaches
    // read_address and is refused there.
    if (const auto percent = pieces.host.find('%'); percent != std::string_view::npos) {
        pieces.zone = pieces.host.substr(percent + 1);
        pieces.host = pieces.host.substr(0, percent);
    }
    return pieces;
}

std::optional<std::uint16_t> read_port(std::string_view text) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // Empty text, trailing characters and values over 65535 are refused; leading zeros are
    // accepted, so "080" reads as 80.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

// An interface of this machine by name, or by its index.
std::optional<std::uint32_t> interface_index(std::string_view zone) {
    // IF_NAMESIZE counts the terminating NUL, so a usable name is shorter than it.
    if (zone.empty() || zone.size() >= IF_NAMESIZE || zone.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string name(zone);
    if (const unsigned index = if_nametoindex(name.c_str()); index != 0) return index;
    // A zone that names no interface is read as a decimal index, accepted only if an interface
    // with that index exists; for example, %2 works while interface 2 exists.
    std::uint32_t index = 0;
    const auto [end, error] = std::from_chars(zone.data(), zone.data() + zone.size(), index);
    char found[IF_NAMESIZE] = {};
    if (error != std::errc{} || end != zone.data() + zone.size() || if_indextoname(index, found) == nullptr) {
        return std::nullopt;
    }
    return index;
}

// Everything but the link-local rule, which only typed addresses follow: a
// ticket or a peer found nearby may name such an address without a zone.
std::expected<SocketAddress, TypedAddressError> read_address(std::string_view text, PortRule rule) {
    const auto pieces = split_address(text, rule);
    if (!pieces) return std::unexpected(TypedAddressError::NotAnAddress);
    const auto ip = parse_ip_address(pieces->host);
    if (!ip) return std::unexpected(TypedAddressError::NotAnAddress);
    // The port stays 0 when the text gives none, which split_address allows only when the rule is
    // not Required.
    SocketAddress address{*ip, 0};
    if (pieces->port) {
        const auto port = read_port(*pieces->port);
        if (!port) return std::unexpected(TypedAddressError::NotAnAddress);
        address.port = *port;
    }
    if (pieces->zone) {
        // A zone on an IPv4 host makes the whole text not an address, while a zone naming no local
        // interface gets its own error.
        if (ip->is_v4()) return std::unexpected(TypedAddressError::NotAnAddress);
        const auto index = interface_index(*pieces->zone);
        if (!index) return std::unexpected(TypedAddressError::UnknownInterface);
        address.scope_id = *index;
    }
    return address;
}

}  // namespace

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
    const auto address = read_address(text, PortRule::Required);
    // Both error kinds collapse to nullopt here, and the link-local zone rule is not applied.
    if (!address) return std::nullopt;
    return *address;
}

std::expected<SocketAddress, TypedAddressError> parse_typed_address(std::string_view text, PortRule rule) {
    auto address = read_address(text, rule);
    // Only addresses that parsed are checked; an IPv6 link-local host without a zone is refused
    // with InterfaceMissing, and other errors pass through unchanged.
    if (address && is_ipv6_link_local(address->ip) && address->scope_id == 0) {
        return std::unexpected(TypedAddressError::InterfaceMissing);
    }
    return address;
}

std::optional<SocketAddress> from_sockaddr(const sockaddr* address) {
    if (address == nullptr) return std::nullopt;
    SocketAddress out;
    if (address->sa_family == AF_INET) {
        sockaddr_in v4;
        // The structure is copied out rather than cast, so the caller's storage need not be
        // aligned for sockaddr_in.
        std::memcpy(&v4, address, sizeof v4);
        out.ip.family = IpAddress::Family::V4;
        std::memcpy(out.ip.octets.data(), &v4.sin_addr, 4);
        out.port = ntohs(v4.sin_port);
        return out;
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        out.ip.family = IpAddress::Family::V6;
        std::memcpy(out.ip.octets.data(), &v6.sin6_addr, 16);
        out.port = ntohs(v6.sin6_port);
        out.scope_id = v6.sin6_scope_id;
        return out;
    }
    // Other families, such as the link-layer entries that getifaddrs also lists, give nullopt.
    return std::nullopt;
}

// Returns the size of the structure written, to pass to bind or connect together with out; the
// rest of out stays zero.
unsigned to_sockaddr(const SocketAddress& address, sockaddr_storage& out) {
    std::memset(&out, 0, sizeof out);
    if (address.ip.is_v4()) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(address.port);
        std::memcpy(&v4.sin_addr, address.ip.octets.data(), 4);
        std::memcpy(&out, &v4, sizeof v4);
        return sizeof v4;
    }
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(address.port);
    v6.sin6_scope_id = address.scope_id;
    std::memcpy(&v6.sin6_addr, address.ip.octets.data(), 16);
    std::memcpy(&out, &v6, sizeof v6);
    return sizeof v6;
}

}  // namespace glint::wifi
