/*
 * Keeps the nearby sends as a list keyed by socket address: each resolution adds or refreshes
 * entries, removal and clear drop them, and snapshot expires stale ones before copying. All
 * members lock one mutex.
 */
#include "glint/nearby/nearby_list.hpp"

#include <algorithm>

#include "glint/wifi/local_address.hpp"

namespace glint::nearby {

namespace {

// A link-local IPv6 address needs the interface it was seen on to be reached,
// which a socket address here does not carry.
bool reachable(const wifi::IpAddress& ip) {
    if (!wifi::is_local_address(ip)) return false;
    // fe80::/10 matches a first byte 0xFE and a second byte whose top two bits are 10.
    return ip.is_v4() || !(ip.octets[0] == 0xFE && (ip.octets[1] & 0xC0) == 0x80);
}

}  // namespace

void NearbyList::resolved(const ResolvedService& service, Clock::time_point now) {
    // A TXT "name" that is present but empty still becomes "peer", not the instance name.
    std::string name = service.txt_name.value_or(service.service);
    if (name.empty()) name = "peer";
    const std::string mode = service.txt_mode.value_or("recv");
    std::lock_guard lock(mutex_);
    for (const wifi::IpAddress& ip : service.addresses) {
        if (!reachable(ip)) continue;
        const wifi::SocketAddress address{ip, service.port};
        auto it = std::ranges::find(peers_, address, &NearbyPeer::address);
        if (it == peers_.end()) {
            peers_.push_back({name, mode, service.service, now, address});
        } else {
            it->name = name;
            it->mode = mode;
            it->service = service.service;
            it->last_seen = now;
        }
    }
}

void NearbyList::removed(std::string_view service) {
    std::lock_guard lock(mutex_);
    std::erase_if(peers_, [&](const NearbyPeer& peer) { return peer.service == service; });
}

void NearbyList::clear() {
    std::lock_guard lock(mutex_);
    peers_.clear();
}

std::vector<NearbyPeer> NearbyList::snapshot(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::erase_if(peers_, [&](const NearbyPeer& peer) {
        // Whole seconds: 29.9 s old is kept, 30.0 s is dropped.
        return std::chrono::duration_cast<std::chrono::seconds>(now - peer.last_seen) >= kExpiry;
    });
    return peers_;
}

std::optional<NearbyPeer> first_other_peer(const std::vector<NearbyPeer>& peers, std::string_view own_name) {
    const auto it = std::ranges::find_if(peers, [&](const NearbyPeer& peer) { return peer.name != own_name; });
    // An empty list, or one holding only own_name, gives nullopt.
    if (it == peers.end()) return std::nullopt;
    return *it;
}

}  // namespace glint::nearby
