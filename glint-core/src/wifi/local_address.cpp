/*
 * Decides whether an IP address stays on this host or its local network. Local addresses are IPv4
 * loopback, private and link-local, the same IPv4 ranges inside ::ffff:0:0/96, ::1, fe80::/10 and
 * fc00::/7; any other address, public ones included, is not local.
 */
#include "glint/wifi/local_address.hpp"

#include <algorithm>

namespace glint::wifi {

namespace {

bool is_local_v4(std::uint8_t a, std::uint8_t b) {
    return a == 10 || a == 127  // 10/8, loopback
           || (a == 169 && b == 254)  // link-local
           || (a == 172 && (b & 0xF0) == 16)  // 172.16/12
           || (a == 192 && b == 168);  // 192.168/16
}

bool is_v4_mapped(const IpAddress& ip) {
    const auto& o = ip.octets;
    return std::all_of(o.begin(), o.begin() + 10, [](std::uint8_t x) { return x == 0; }) && o[10] == 0xFF &&
           o[11] == 0xFF;
}

bool is_v6_loopback(const IpAddress& ip) {
    const auto& o = ip.octets;
    return std::all_of(o.begin(), o.begin() + 15, [](std::uint8_t x) { return x == 0; }) && o[15] == 1;
}

}  // namespace

bool is_local_address(const IpAddress& ip) {
    const auto& o = ip.octets;
    if (ip.is_v4()) return is_local_v4(o[0], o[1]);
    if (is_v4_mapped(ip)) return is_local_v4(o[12], o[13]);
    if (is_v6_loopback(ip)) return true;
    if (is_ipv6_link_local(ip)) return true;
    return (o[0] & 0xFE) == 0xFC;  // fc00::/7
}

}  // namespace glint::wifi
