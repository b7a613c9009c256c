#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "glint/base/core_error.hpp"
#include "glint/wifi/ip_address.hpp"

namespace glint::wifi {

// Preference among local addresses, lower first: private IPv4, unique-local
// IPv6, link-local IPv4, link-local IPv6, then the rest (loopback).
int listen_rank(const IpAddress& ip);

// The best local address among `candidates` (enumeration order breaks ties),
// else 127.0.0.1; fails with "bind address not allowed" if the result is not local.
Result<SocketAddress> choose_listen_address_from(std::span<const IpAddress> candidates, std::uint16_t port);

// The machine's interface addresses, in enumeration order; empty if that fails.
std::vector<IpAddress> interface_addresses();

// The address a Wi-Fi send listens on and announces.
Result<SocketAddress> choose_listen_address(std::uint16_t port);

}  // namespace glint::wifi
