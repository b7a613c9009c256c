#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "glint/base/core_error.hpp"
#include "glint/wifi/ip_address.hpp"

namespace glint::wifi {

// Preference among local addresses, lower first: private IPv4, unique-local
// IPv6, link-local IPv4, loopback and the rest, then link-local IPv6 (it
// cannot be reached without a zone, which a ticket does not carry).
int listen_rank(const IpAddress& ip);

// The best local address among `candidates` (enumeration order breaks ties),
// else 127.0.0.1; fails with "bind address not allowed" if the result is not local.
Result<SocketAddress> choose_listen_address_from(std::span<const IpAddress> candidates, std::uint16_t port);

// One address of one network interface of this machine.
struct InterfaceAddress {
    std::string interface;
    IpAddress ip;
    bool default_route = false;  // the interface carries a default route
    bool virtual_link = false;  // a bridge or a tunnel (containers, VPNs)
};

// The address a ticket names: one of the interface that carries the default
// route, then of the other real interfaces, then of bridges and tunnels;
// within each, by listen rank. Loopback and IPv6 link-local come last;
// 127.0.0.1 when nothing local is left.
Result<SocketAddress> choose_ticket_address_from(std::span<const InterfaceAddress> addresses, std::uint16_t port);

// The machine's interface addresses, in enumeration order; empty if that fails.
std::vector<InterfaceAddress> interface_addresses();

// The address a Wi-Fi send names in its ticket (it listens on every address).
Result<SocketAddress> choose_listen_address(std::uint16_t port);

}  // namespace glint::wifi
