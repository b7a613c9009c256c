#pragma once

#include "glint/wifi/ip_address.hpp"

namespace glint::wifi {

// True for addresses of the local network: private, link-local and loopback
// ranges (IPv4-mapped IPv6 judged as IPv4). Every Wi-Fi step checks this.
bool is_local_address(const IpAddress& ip);

}  // namespace glint::wifi
