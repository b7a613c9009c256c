#include "glint/wifi/listen_address.hpp"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>

#include "glint/wifi/local_address.hpp"

namespace glint::wifi {

namespace {

constexpr int kLinkLocalV6Rank = 5;
constexpr int kLoopbackRank = 4;

// Interfaces named in the routing tables with a default route (IPv4 and IPv6).
std::set<std::string> default_route_interfaces() {
    std::set<std::string> out;
    std::ifstream v4("/proc/net/route");
    std::string line;
    // /proc/net/route has a header line and names the interface first; a default route has
    // destination and mask 00000000. A file that cannot be opened leaves the set empty.
    std::getline(v4, line);  // header
    while (std::getline(v4, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refcnt, use, metric, mask;
        if (fields >> name >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask &&
            destination == "00000000" && mask == "00000000") {
            out.insert(name);
        }
    }
    std::ifstream v6("/proc/net/ipv6_route");
    // /proc/net/ipv6_route has no header and names the interface last; a default route is :: with
    // prefix length 00. The loopback's entry is skipped.
    while (std::getline(v6, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, source_prefix, next_hop, metric, refcnt, use, flags, name;
        if (fields >> destination >> prefix >> source >> source_prefix >> next_hop >> metric >> refcnt >> use >>
                flags >> name &&
            destination == std::string(32, '0') && prefix == "00" && name != "lo") {
            out.insert(name);
        }
    }
    return out;
}

// Bridges (docker0, virbr0), TUN/TAP devices and links that are not Ethernet
// (WireGuard, IP tunnels) are virtual; Ethernet and Wi-Fi cards are not.
bool is_virtual_link(const std::string& name, unsigned flags) {
    if ((flags & IFF_LOOPBACK) != 0) return false;
    if ((flags & IFF_POINTOPOINT) != 0) return true;
    const std::filesystem::path sys = std::filesystem::path("/sys/class/net") / name;
    std::error_code ec;
    // An error from exists counts as absent. A readable type other than 1 marks the link virtual,
    // while an unreadable type file leaves it counted as real.
    if (std::filesystem::exists(sys / "bridge", ec) || std::filesystem::exists(sys / "tun_flags", ec)) return true;
    std::ifstream type_file(sys / "type");
    int type = 0;
    if (type_file >> type) return type != 1;  // ARPHRD_ETHER
    return false;
}

}  // namespace

int listen_rank(const IpAddress& ip) {
    const auto& o = ip.octets;
    if (ip.is_v4()) {
        if (o[0] == 10 || (o[0] == 172 && (o[1] & 0xF0) == 16) || (o[0] == 192 && o[1] == 168)) return 0;
        if (o[0] == 169 && o[1] == 254) return 2;
        return kLoopbackRank;
    }
    if ((o[0] & 0xFE) == 0xFC) return 1;
    if (is_ipv6_link_local(ip)) return kLinkLocalV6Rank;
    return kLoopbackRank;
}

Result<SocketAddress> choose_listen_address_from(std::span<const IpAddress> candidates, std::uint16_t port) {
    std::vector<IpAddress> local;
    std::ranges::copy_if(candidates, std::back_inserter(local), is_local_address);
    std::ranges::stable_sort(local, {}, listen_rank);
    const SocketAddress chosen{local.empty() ? IpAddress::v4(127, 0, 0, 1) : local.front(), port};
    if (!is_local_address(chosen.ip)) return fail(CoreError::bind_address_not_allowed(to_text(chosen)));
    return chosen;
}

Result<SocketAddress> choose_ticket_address_from(std::span<const InterfaceAddress> addresses, std::uint16_t port) {
    std::vector<InterfaceAddress> local;
    std::ranges::copy_if(addresses, std::back_inserter(local),
                         [](const InterfaceAddress& a) { return is_local_address(a.ip); });
    auto preference = [](const InterfaceAddress& a) {
        const int rank = listen_rank(a.ip);
        const int kind = a.virtual_link ? 2 : a.default_route ? 0 : 1;
        // Addresses another device cannot reach go last whatever their interface.
        return std::tuple{rank >= kLoopbackRank ? rank : 0, kind, rank};
    };
    std::ranges::stable_sort(local, {}, preference);
    const SocketAddress chosen{local.empty() ? IpAddress::v4(127, 0, 0, 1) : local.front().ip, port};
    if (!is_local_address(chosen.ip)) return fail(CoreError::bind_address_not_allowed(to_text(chosen)));
    return chosen;
}

std::vector<InterfaceAddress> interface_addresses() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    // If the listing fails the result is empty, and the choose functions then fall back to
    // 127.0.0.1.
    if (getifaddrs(&list) != 0) return out;
    // The route tables are read once per call rather than once per address.
    const std::set<std::string> routed = default_route_interfaces();
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if ((entry->ifa_flags & IFF_UP) == 0) continue;
        const auto address = from_sockaddr(entry->ifa_addr);
        if (!address) continue;
        const std::string name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        out.push_back({name, address->ip, routed.contains(name), is_virtual_link(name, entry->ifa_flags)});
    }
    freeifaddrs(list);
    return out;
}

Result<SocketAddress> choose_listen_address(std::uint16_t port) {
    return choose_ticket_address_from(interface_addresses(), port);
}

}  // namespace glint::wifi
