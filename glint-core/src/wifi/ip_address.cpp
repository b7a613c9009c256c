#include "glint/wifi/ip_address.hpp"

#include <arpa/inet.h>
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
    inet_ntop(ip.is_v4() ? AF_INET : AF_INET6, ip.octets.data(), buffer, sizeof buffer);
    return buffer;
}

std::string to_text(const SocketAddress& address) {
    if (address.ip.is_v4()) return fmt::format("{}:{}", to_text(address.ip), address.port);
    return fmt::format("[{}]:{}", to_text(address.ip), address.port);
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port_text = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return std::nullopt;  // IPv6 needs brackets before a port
    }
    unsigned port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (port_text.empty() || error != std::errc{} || end != port_text.data() + port_text.size() || port > 65535) {
        return std::nullopt;
    }
    const auto ip = parse_ip_address(host);
    if (!ip) return std::nullopt;
    return SocketAddress{*ip, static_cast<std::uint16_t>(port)};
}

std::optional<SocketAddress> from_sockaddr(const sockaddr* address) {
    if (address == nullptr) return std::nullopt;
    SocketAddress out;
    if (address->sa_family == AF_INET) {
        sockaddr_in v4;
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
        return out;
    }
    return std::nullopt;
}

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
    std::memcpy(&v6.sin6_addr, address.ip.octets.data(), 16);
    std::memcpy(&out, &v6, sizeof v6);
    return sizeof v6;
}

}  // namespace glint::wifi
