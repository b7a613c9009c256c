#include "glint/wifi/listen_address.hpp"

#include <ifaddrs.h>

#include <algorithm>

#include "glint/wifi/local_address.hpp"

namespace glint::wifi {

int listen_rank(const IpAddress& ip) {
    const auto& o = ip.octets;
    if (ip.is_v4()) {
        if (o[0] == 10 || (o[0] == 172 && (o[1] & 0xF0) == 16) || (o[0] == 192 && o[1] == 168)) return 0;
        if (o[0] == 169 && o[1] == 254) return 2;
        return 4;
    }
    if ((o[0] & 0xFE) == 0xFC) return 1;
    if (o[0] == 0xFE && (o[1] & 0xC0) == 0x80) return 3;
    return 4;
}

Result<SocketAddress> choose_listen_address_from(std::span<const IpAddress> candidates, std::uint16_t port) {
    std::vector<IpAddress> local;
    std::ranges::copy_if(candidates, std::back_inserter(local), is_local_address);
    std::ranges::stable_sort(local, {}, listen_rank);
    const SocketAddress chosen{local.empty() ? IpAddress::v4(127, 0, 0, 1) : local.front(), port};
    if (!is_local_address(chosen.ip)) return fail(CoreError::bind_address_not_allowed(to_text(chosen)));
    return chosen;
}

std::vector<IpAddress> interface_addresses() {
    std::vector<IpAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (const auto address = from_sockaddr(entry->ifa_addr)) out.push_back(address->ip);
    }
    freeifaddrs(list);
    return out;
}

Result<SocketAddress> choose_listen_address(std::uint16_t port) {
    return choose_listen_address_from(interface_addresses(), port);
}

}  // namespace glint::wifi
