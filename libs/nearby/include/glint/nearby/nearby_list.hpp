#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glint/wifi/ip_address.hpp"

namespace glint::nearby {

using Clock = std::chrono::steady_clock;

// The DNS-SD service type of a Wi-Fi send.
inline constexpr const char* kServiceType = "_glintpost._tcp";

// One send (or other service) seen on this network.
struct NearbyPeer {
    std::string name;  // the TXT "name", else the service's instance name, else "peer"
    std::string mode;  // the TXT "mode", else "recv"
    std::string service;  // the instance name it was announced under
    Clock::time_point last_seen{};
    wifi::SocketAddress address;
    friend bool operator==(const NearbyPeer&, const NearbyPeer&) = default;
};

// What a resolution of one announced service tells.
struct ResolvedService {
    std::string service;  // instance name
    std::optional<std::string> txt_name;
    std::optional<std::string> txt_mode;
    std::vector<wifi::IpAddress> addresses;
    std::uint16_t port = 0;
};

// The nearby sends, in order of first appearance, unique by address; shared
// between the discovery thread and the window behind one mutex.
class NearbyList {
public:
    static constexpr std::chrono::seconds kExpiry{30};

    // Adds or refreshes one entry per local address (others are skipped).
    void resolved(const ResolvedService& service, Clock::time_point now);
    // Forgets the entries announced under exactly this instance name.
    void removed(std::string_view service);
    void clear();
    // Drops entries last seen 30 s or more ago, then copies the list.
    std::vector<NearbyPeer> snapshot(Clock::time_point now);

private:
    std::mutex mutex_;
    std::vector<NearbyPeer> peers_;
};

// The first peer whose name differs from `own_name` byte for byte.
std::optional<NearbyPeer> first_other_peer(const std::vector<NearbyPeer>& peers, std::string_view own_name);

}  // namespace glint::nearby
