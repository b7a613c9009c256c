// The list of nearby sends: local addresses only, unique by address, exact
// removal by service name, 30-second expiry.
#include <gtest/gtest.h>

#include "glint/nearby/nearby_list.hpp"

namespace glint::nearby {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Test inputs are valid literals, so the parse result is used directly.
wifi::IpAddress ip(const char* text) { return *wifi::parse_ip_address(text); }

// The service's TXT name equals the service name and its mode is "offer". Addresses are kept in
// the given order, all on one port (5000 by default).
ResolvedService service(const std::string& name, const std::vector<const char*>& addresses, std::uint16_t port = 5000) {
    ResolvedService s;
    s.service = name;
    s.txt_name = name;
    s.txt_mode = "offer";
    for (const char* a : addresses) s.addresses.push_back(ip(a));
    s.port = port;
    return s;
}

std::vector<std::string> names(const std::vector<NearbyPeer>& peers) {
    std::vector<std::string> out;
    out.reserve(peers.size());
    // Each peer is shown as name@address; to_text includes the port and brackets IPv6, as in
    // Desk@[fd12::7]:5000.
    for (const auto& p : peers) out.push_back(p.name + "@" + wifi::to_text(p.address));
    return out;
}

// All tests measure ages from this one start time.
const Clock::time_point t0 = Clock::now();

TEST(NearbyList, KeepsOnlyReachableLocalAddresses) {
    NearbyList list;
    list.resolved(service("Desk", {"192.168.1.7", "203.0.113.9", "fe80::1", "fd12::7"}), t0);
    EXPECT_EQ(names(list.snapshot(t0)), (std::vector<std::string>{"Desk@192.168.1.7:5000", "Desk@[fd12::7]:5000"}));
}

TEST(NearbyList, NameAndModeFallBackToTheServiceAndRecv) {
    NearbyList list;
    ResolvedService bare = service("Desk", {"10.0.0.2"});
    bare.txt_name.reset();
    bare.txt_mode.reset();
    list.resolved(bare, t0);
    // An empty service name with a new address adds a second entry, named "peer".
    bare.service = "";
    bare.addresses = {ip("10.0.0.3")};
    list.resolved(bare, t0);
    const auto peers = list.snapshot(t0);
    ASSERT_EQ(peers.size(), 2u);
    EXPECT_EQ(peers[0].name, "Desk");
    EXPECT_EQ(peers[0].mode, "recv");
    EXPECT_EQ(peers[1].name, "peer");
}

TEST(NearbyList, TheSameAddressUpdatesAndANewPortAdds) {
    NearbyList list;
    list.resolved(service("Desk", {"192.168.1.7"}), t0);
    ResolvedService renamed = service("Desk", {"192.168.1.7"});
    renamed.txt_name = "Desk 2";
    // The same address and port replace the name and refresh the time, while port 5001 adds an
    // entry. At t0 + 40 both were last seen 20 s before, so both remain; the first would have
    // expired had the update not refreshed it.
    list.resolved(renamed, t0 + seconds(20));
    list.resolved(service("Desk", {"192.168.1.7"}, 5001), t0 + seconds(20));
    const auto peers = list.snapshot(t0 + seconds(40));
    EXPECT_EQ(names(peers), (std::vector<std::string>{"Desk 2@192.168.1.7:5000", "Desk@192.168.1.7:5001"}));
}

TEST(NearbyList, EntriesExpireAfterThirtySeconds) {
    struct Case {
        milliseconds age;
        bool kept;
    };
    // 29.9 s is kept and exactly 30 s is dropped, so an entry stays only while younger than 30 s.
    for (const Case c : {Case{milliseconds(29'900), true}, Case{milliseconds(30'000), false},
                         Case{milliseconds(45'000), false}, Case{milliseconds(0), true}}) {
        NearbyList list;
        list.resolved(service("Desk", {"192.168.1.7"}), t0);
        EXPECT_EQ(list.snapshot(t0 + c.age).size(), c.kept ? 1u : 0u) << c.age.count();
    }
}

TEST(NearbyList, RemovalMatchesTheServiceNameExactly) {
    NearbyList list;
    list.resolved(service("Desk", {"192.168.1.7"}), t0);
    list.resolved(service("Desktop", {"192.168.1.8"}), t0);
    list.resolved(service("Des", {"192.168.1.9"}), t0);
    // Neither the full DNS-SD instance name nor a suffixed variant equals "Desk", so nothing is
    // removed; "Desktop" and "Des" survive the removal of "Desk" too.
    list.removed("Desk._glintpost._tcp.local.");
    list.removed("Desk #2");
    EXPECT_EQ(list.snapshot(t0).size(), 3u);
    list.removed("Desk");
    EXPECT_EQ(names(list.snapshot(t0)), (std::vector<std::string>{"Desktop@192.168.1.8:5000", "Des@192.168.1.9:5000"}));
    list.clear();
    EXPECT_TRUE(list.snapshot(t0).empty());
}

TEST(NearbyList, FirstOtherPeerSkipsTheOwnNameByteForByte) {
    // Names are compared byte for byte, so "desk" is another peer than "Desk".
    const std::vector<NearbyPeer> peers = {
        {"Desk", "offer", "Desk", t0, {ip("192.168.1.7"), 1}},
        {"desk", "recv", "desk", t0, {ip("192.168.1.8"), 1}},
    };
    EXPECT_EQ(first_other_peer(peers, "Desk")->name, "desk");
    EXPECT_EQ(first_other_peer(peers, "Laptop")->name, "Desk");
    // An empty optional comes back when every peer carries the own name or the list is empty.
    EXPECT_FALSE(first_other_peer({peers[0]}, "Desk"));
    EXPECT_FALSE(first_other_peer({}, "Desk"));
}

}  // namespace
}  // namespace glint::nearby
