/*
 * Tests how tickets are written and parsed and in what order parse_ticket checks them. It also
 * covers PIN checking and generation, the rule for which addresses count as local, and socket
 * address text with interface zones. Further tests cover the sockaddr round trip and how listen
 * and ticket addresses are ranked and chosen. The last two open a real listener and ask the
 * machine for an address.
 */
#include "glint/wifi/ticket.hpp"

#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "glint/wifi/ip_address.hpp"
#include "glint/wifi/listen_address.hpp"
#include "glint/wifi/local_address.hpp"
#include "glint/wifi/tcp.hpp"

namespace glint::wifi {
namespace {

TEST(Ticket, FormatsFieldsInOrder) {
    // The fields follow the prefix in a fixed order, joined by '|'. An empty name leaves an empty
    // field.
    EXPECT_EQ(format_ticket("Desk", "192.168.1.20", 51234, "0042"), "GPTK1|Desk|192.168.1.20|51234|0042");
    EXPECT_EQ(format_ticket("", "fd00::5", 0, "9999"), "GPTK1||fd00::5|0|9999");
}

TEST(Ticket, ParsesValidTickets) {
    struct Case {
        const char* text;
        Ticket expected;
    };
    // Parsing allows one leading '+' and leading zeros in the port. It keeps the ip as written and
    // drops white space around the whole ticket.
    const Case cases[] = {
        {"GPTK1|Desk|192.168.1.20|51234|0427", {"Desk", "192.168.1.20", 51234, "0427"}},
        {"GPTK1||10.0.0.2|+80|1234", {"", "10.0.0.2", 80, "1234"}},
        {"GPTK1|A B|fe80::1|00065535|0000", {"A B", "fe80::1", 65535, "0000"}},
        {"GPTK1|x|127.0.0.1|0|9876", {"x", "127.0.0.1", 0, "9876"}},
        // The ip is kept as written, not re-formatted.
        {"GPTK1|x|FD12:0:0::1|7|1111", {"x", "FD12:0:0::1", 7, "1111"}},
        // White space around it, as copied from a terminal, is not part of it.
        {" GPTK1|Desk|192.168.1.20|51234|0427 \n", {"Desk", "192.168.1.20", 51234, "0427"}},
        {"\tGPTK1|A B|10.0.0.2|80|1234\r\n", {"A B", "10.0.0.2", 80, "1234"}},
    };
    for (const Case& c : cases) {
        const auto ticket = parse_ticket(c.text);
        ASSERT_TRUE(ticket) << c.text << ": " << ticket.error().message();
        EXPECT_EQ(*ticket, c.expected) << c.text;
    }
}

TEST(Ticket, RejectsWithTheFirstFailingCheck) {
    struct Case {
        std::string text;
        const char* message;
    };
    // The prefix is case-sensitive, and a trailing or extra '|' changes the field count. A port
    // field holding space, two signs, a bare sign or an overflowing number is refused. Ips in
    // brackets, with a zone, with three parts or with an embedded NUL are refused. The NUL case
    // passes length 29 so the NUL is kept. A PIN must be four ASCII digits, and the non-ASCII
    // bytes in the last case fail.
    const Case cases[] = {
        {"GPTK2|Desk|192.168.1.20|51234|1234", "fast: invalid ticket"},
        {"GPTK1|Desk|192.168.1.20|51234", "fast: invalid ticket"},
        {"GPTK1|Desk|192.168.1.20|51234|1234|", "fast: invalid ticket"},
        {"GPTK1|De|sk|192.168.1.20|51234|1234", "fast: invalid ticket"},
        {"", "fast: invalid ticket"},
        {"gptk1|Desk|192.168.1.20|51234|1234", "fast: invalid ticket"},
        // Port is checked before ip and pin.
        {"GPTK1|Desk|8.8.8.8|65536|12", "fast: invalid ticket port"},
        {"GPTK1|Desk|192.168.1.20|-1|1234", "fast: invalid ticket port"},
        {"GPTK1|Desk|192.168.1.20||1234", "fast: invalid ticket port"},
        {"GPTK1|Desk|192.168.1.20|80 |1234", "fast: invalid ticket port"},
        {"GPTK1|Desk|192.168.1.20|++80|1234", "fast: invalid ticket port"},
        {"GPTK1|Desk|192.168.1.20|+|1234", "fast: invalid ticket port"},
        {"GPTK1|Desk|192.168.1.20|99999999999999999999|1234", "fast: invalid ticket port"},
        {"GPTK1|Desk|not-an-ip|80|12", "fast: invalid ticket ip"},
        {"GPTK1|Desk|[fe80::1]|80|1234", "fast: invalid ticket ip"},
        {"GPTK1|Desk|fe80::1%eth0|80|1234", "fast: invalid ticket ip"},
        {"GPTK1|Desk|192.168.1|80|1234", "fast: invalid ticket ip"},
        {"GPTK1|Desk| 192.168.1.20|80|1234", "fast: invalid ticket ip"},
        {std::string("GPTK1|Desk|10.0.0.1\0x|80|1234", 29), "fast: invalid ticket ip"},
        {"GPTK1|Desk|8.8.8.8|80|12", "fast: ticket ip is not local"},
        {"GPTK1|Desk|2001:db8::1|80|1234", "fast: ticket ip is not local"},
        {"GPTK1|Desk|192.168.1.20|80|123", "fast: invalid ticket pin"},
        {"GPTK1|Desk|192.168.1.20|80|12345", "fast: invalid ticket pin"},
        {"GPTK1|Desk|192.168.1.20|80|12a4", "fast: invalid ticket pin"},
        {"GPTK1|Desk|192.168.1.20|80|\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94", "fast: invalid ticket pin"},
    };
    for (const Case& c : cases) {
        const auto ticket = parse_ticket(c.text);
        ASSERT_FALSE(ticket) << c.text;
        EXPECT_EQ(ticket.error().message(), c.message) << c.text;
    }
}

// Exactly four bytes, each an ASCII digit. Every failure, including empty and non-ASCII input,
// gives one message.
TEST(Pin, CheckAcceptsOnlyFourAsciiDigits) {
    for (const char* good : {"0000", "1234", "9999"}) EXPECT_TRUE(check_pin(good)) << good;
    for (const char* bad : {"", "123", "12345", "12a4", " 123", "12-3", "\xd9\xa1\xd9\xa2"}) {
        const auto result = check_pin(bad);
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error().message(), "fast: pin must be 4 digits");
    }
}

TEST(Pin, NewPinsAreFourDigitsAndVary) {
    std::set<std::string> seen;
    bool saw_leading_zero = false;
    for (int i = 0; i < 2000; ++i) {
        const std::string pin = new_pin();
        ASSERT_TRUE(check_pin(pin)) << pin;
        // A leading zero must appear, so PINs below 1000 are produced and padded to four digits.
        saw_leading_zero |= pin[0] == '0';
        seen.insert(pin);
    }
    // 2000 uniform draws from 10,000 values: expect ~1,800 distinct and ~200 below 1000.
    EXPECT_GT(seen.size(), 1500u);
    EXPECT_TRUE(saw_leading_zero);
}

TEST(LocalAddress, FollowsTheRangeRule) {
    struct Case {
        const char* ip;
        bool local;
    };
    // Boundary pairs test each range's edges: the 172 block spans 16 to 31 in its second byte, and
    // the IPv6 link-local block reaches febf but not fec0. IPv4-mapped addresses are judged by
    // their IPv4 part, but the IPv4-compatible "::a.b.c.d" form is not local.
    const Case cases[] = {
        {"10.0.0.1", true},
        {"10.255.255.255", true},
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.15.255.255", false},
        {"172.32.0.1", false},
        {"169.254.3.4", true},
        {"169.253.0.1", false},
        {"192.168.0.1", true},
        {"192.169.0.1", false},
        {"8.8.8.8", false},
        {"100.64.0.1", false},
        {"0.0.0.0", false},
        {"255.255.255.255", false},
        {"224.0.0.251", false},
        {"11.0.0.1", false},
        {"::1", true},
        {"fe80::1", true},
        {"febf::1", true},
        {"fec0::1", false},
        {"fd12::1", true},
        {"fc00::1", true},
        {"fe00::1", false},
        {"2001:db8::1", false},
        {"::", false},
        {"ff02::fb", false},
        {"::ffff:192.168.0.9", true},
        {"::ffff:8.8.8.8", false},
        {"::ffff:127.0.0.1", true},
        {"::2", false},
        {"::192.168.0.9", false},
    };
    for (const Case& c : cases) {
        const auto ip = parse_ip_address(c.ip);
        ASSERT_TRUE(ip) << c.ip;
        EXPECT_EQ(is_local_address(*ip), c.local) << c.ip;
    }
}

TEST(SocketAddressText, WritesAndReadsBothFamilies) {
    const auto v4 = SocketAddress{IpAddress::v4(192, 168, 1, 20), 51234};
    const auto v6 = SocketAddress{*parse_ip_address("fe80::1"), 80};
    EXPECT_EQ(to_text(v4), "192.168.1.20:51234");
    EXPECT_EQ(to_text(v6), "[fe80::1]:80");
    EXPECT_EQ(parse_socket_address("192.168.1.20:51234"), v4);
    EXPECT_EQ(parse_socket_address("[fe80::1]:80"), v6);
    // A bare IPv6 address followed by ":80" is refused, as are a missing or over-range port and a
    // host name.
    for (const char* bad :
         {"fe80::1:80", "192.168.1.20", "192.168.1.20:", "192.168.1.20:65536", "host:80", "[::1]:x"}) {
        EXPECT_FALSE(parse_socket_address(bad)) << bad;
    }
}

TEST(SocketAddressText, LinkLocalAddressesNameTheirInterface) {
    const std::uint32_t loopback = if_nametoindex("lo");
    ASSERT_NE(loopback, 0u);
    const IpAddress link_local = *parse_ip_address("fe80::1");
    // The third field is the interface index. Text shows the interface by name, and parsing takes
    // a name or a number.
    const SocketAddress scoped{link_local, 80, loopback};
    EXPECT_EQ(to_text(scoped), "[fe80::1%lo]:80");
    EXPECT_EQ(parse_socket_address("[fe80::1%lo]:80"), scoped);
    EXPECT_EQ(parse_socket_address(fmt::format("[fe80::1%{}]:80", loopback)), scoped);
    EXPECT_FALSE(parse_socket_address("[fe80::1%nosuch0]:80"));
    EXPECT_FALSE(parse_socket_address("127.0.0.1%lo:80"));

    struct Case {
        const char* typed;
        PortRule port;
        std::optional<SocketAddress> address;
        // Success cases leave the error at its default, and it is not checked for them.
        TypedAddressError error = TypedAddressError::NotAnAddress;
    };
    // With PortRule::Optional a bare address gets port 0; with Required a port must be written. A
    // link-local address without a zone is InterfaceMissing. An unknown or empty zone is
    // UnknownInterface. A zone on IPv4, or brackets without a port, is NotAnAddress.
    const Case cases[] = {
        {"fe80::1%lo", PortRule::Optional, SocketAddress{link_local, 0, loopback}},
        {"[fe80::1%lo]:80", PortRule::Required, scoped},
        {"[fe80::1%lo]:80", PortRule::Optional, scoped},
        {"192.168.1.20", PortRule::Optional, SocketAddress{IpAddress::v4(192, 168, 1, 20), 0}},
        {"192.168.1.20:9", PortRule::Optional, SocketAddress{IpAddress::v4(192, 168, 1, 20), 9}},
        {"::1", PortRule::Optional, SocketAddress{*parse_ip_address("::1"), 0}},
        {"fe80::1", PortRule::Optional, std::nullopt, TypedAddressError::InterfaceMissing},
        {"[fe80::1]:80", PortRule::Required, std::nullopt, TypedAddressError::InterfaceMissing},
        {"fe80::1%nosuch0", PortRule::Optional, std::nullopt, TypedAddressError::UnknownInterface},
        {"fe80::1%", PortRule::Optional, std::nullopt, TypedAddressError::UnknownInterface},
        {"fe80::1%lo", PortRule::Required, std::nullopt, TypedAddressError::NotAnAddress},
        {"192.168.1.20%lo", PortRule::Optional, std::nullopt, TypedAddressError::NotAnAddress},
        {"192.168.1.20", PortRule::Required, std::nullopt, TypedAddressError::NotAnAddress},
        {"[fe80::1%lo]", PortRule::Optional, std::nullopt, TypedAddressError::NotAnAddress},
        {"host:80", PortRule::Required, std::nullopt, TypedAddressError::NotAnAddress},
    };
    for (const Case& c : cases) {
        const auto read = parse_typed_address(c.typed, c.port);
        if (c.address) {
            EXPECT_EQ(read, *c.address) << c.typed;
        } else {
            ASSERT_FALSE(read.has_value()) << c.typed;
            EXPECT_EQ(read.error(), c.error) << c.typed;
        }
    }
}

TEST(SocketAddressText, TheInterfaceReachesTheSocket) {
    // Without the index in the system's record, connect and bind answer
    // "Invalid argument" for a link-local address.
    const std::uint32_t loopback = if_nametoindex("lo");
    sockaddr_storage storage{};
    // Returns the filled length; for IPv6 that must be sizeof(sockaddr_in6).
    const unsigned length = to_sockaddr({*parse_ip_address("fe80::1"), 80, loopback}, storage);
    ASSERT_EQ(length, sizeof(sockaddr_in6));
    sockaddr_in6 v6{};
    // Copied out rather than cast, so the storage is read as sockaddr_in6 through a separate
    // object.
    std::memcpy(&v6, &storage, sizeof v6);
    EXPECT_EQ(v6.sin6_scope_id, loopback);
    EXPECT_EQ(from_sockaddr(reinterpret_cast<const sockaddr*>(&storage)),
              (SocketAddress{*parse_ip_address("fe80::1"), 80, loopback}));
}

// Each text must parse, since the result is dereferenced without a check.
std::vector<IpAddress> addresses(std::initializer_list<const char*> texts) {
    std::vector<IpAddress> out;
    for (const char* text : texts) out.push_back(*parse_ip_address(text));
    return out;
}

TEST(ListenAddress, PrefersPrivateThenUniqueLocalThenLinkLocal) {
    struct Case {
        std::vector<IpAddress> candidates;
        const char* chosen;
    };
    // Ranking: private IPv4, then unique-local IPv6, then link-local IPv4, then IPv6 loopback,
    // then IPv4 loopback, then link-local IPv6 only when it stands alone. Between two addresses of
    // one rank the first listed wins. With no local address, IPv4 loopback is the fallback.
    const Case cases[] = {
        {addresses({"fd00::5", "192.168.1.20"}), "192.168.1.20"},
        {addresses({"192.168.1.20", "fd00::5"}), "192.168.1.20"},
        {addresses({"10.1.2.3", "192.168.1.20"}), "10.1.2.3"},
        {addresses({"192.168.1.20", "10.1.2.3"}), "192.168.1.20"},
        {addresses({"127.0.0.1", "fe80::1", "169.254.1.1", "fd00::5"}), "fd00::5"},
        {addresses({"127.0.0.1", "fe80::1", "169.254.1.1"}), "169.254.1.1"},
        // Link-local IPv6 needs a zone no ticket carries: it ranks below loopback.
        {addresses({"fe80::1", "::1", "127.0.0.1"}), "::1"},
        {addresses({"fe80::1", "127.0.0.1"}), "127.0.0.1"},
        {addresses({"fe80::1"}), "fe80::1"},
        {addresses({"::1", "127.0.0.1"}), "::1"},
        {addresses({"8.8.8.8", "2001:db8::1"}), "127.0.0.1"},
        {{}, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        const auto chosen = choose_listen_address_from(c.candidates, 0);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(to_text(chosen->ip), c.chosen);
        EXPECT_EQ(chosen->port, 0);
    }
}

TEST(ListenAddress, TheTicketNamesTheDefaultRouteNetworkBeforeBridgesAndTunnels) {
    struct Case {
        const char* name;
        std::vector<InterfaceAddress> interfaces;
        const char* chosen;
    };
    // Builds one interface entry: its name, address, whether it carries the default route, and
    // whether it is a virtual link.
    auto at = [](const char* interface, const char* ip, bool default_route = false, bool virtual_link = false) {
        return InterfaceAddress{interface, *parse_ip_address(ip), default_route, virtual_link};
    };
    // A real interface with the default route wins; a virtual one with the route does not. Within
    // the winner the usual ranking applies. Without a route, a real card beats a bridge, and even
    // a bridge beats loopback.
    const Case cases[] = {
        {"container bridge enumerated first",
         {at("lo", "127.0.0.1"), at("docker0", "172.17.0.1", false, true), at("wlan0", "192.168.1.20", true)},
         "192.168.1.20"},
        {"VPN tunnel with the default route",
         {at("wg0", "10.8.0.2", true, true), at("eth0", "192.168.1.20")},
         "192.168.1.20"},
        {"two cards, the second routes", {at("eth0", "10.0.0.5"), at("wlan0", "192.168.1.20", true)}, "192.168.1.20"},
        {"default route on IPv6 only: its unique-local address",
         {at("eth1", "192.168.9.9"), at("wlan0", "fe80::1", true), at("wlan0", "fd00::20", true)},
         "fd00::20"},
        {"no default route: a real card before a bridge",
         {at("virbr0", "192.168.122.1", false, true), at("eth0", "192.168.1.20")},
         "192.168.1.20"},
        {"only a bridge: still better than loopback",
         {at("lo", "127.0.0.1"), at("docker0", "172.17.0.1", false, true)},
         "172.17.0.1"},
        {"link-local IPv6 on the routed card loses to loopback",
         {at("wlan0", "fe80::1", true), at("lo", "::1")},
         "::1"},
        {"public addresses only", {at("eth0", "203.0.113.5", true)}, "127.0.0.1"},
        {"nothing", {}, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        const auto chosen = choose_ticket_address_from(c.interfaces, 7);
        ASSERT_TRUE(chosen) << c.name;
        EXPECT_EQ(to_text(chosen->ip), c.chosen) << c.name;
        // The port passed in is carried through unchanged.
        EXPECT_EQ(chosen->port, 7) << c.name;
    }
}

TEST(ListenAddress, ListeningOnEveryAddressAcceptsOnLoopbackOfBothFamilies) {
    // Port 0 asks the system for a free port, read back from the bound listener.
    auto listener = listen_on_every_address(0);
    ASSERT_TRUE(listener) << listener.error().message();
    const auto bound = local_address(*listener);
    ASSERT_TRUE(bound);
    ASSERT_NE(bound->port, 0);
    std::atomic<bool> cancel = false;
    for (const char* ip : {"127.0.0.1", "::1"}) {
        const SocketAddress target{*parse_ip_address(ip), bound->port};
        auto stream = connect_to(target, std::chrono::seconds(2));
        if (!stream && std::string_view(ip) == "::1") continue;  // no IPv6 on this machine
        ASSERT_TRUE(stream) << ip << ": " << stream.error().message();
        // The connection was already made, so this accept returns without needing cancel.
        const auto accepted = accept_connection(*listener, cancel);
        ASSERT_TRUE(accepted) << ip;
        EXPECT_TRUE(is_local_address(accepted->peer.ip)) << to_text(accepted->peer);
    }
}

TEST(ListenAddress, TheMachineYieldsALocalAddress) {
    // Depends on the machine's interfaces; only locality of the result is checked.
    const auto chosen = choose_listen_address(0);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(is_local_address(chosen->ip));
}

}  // namespace
}  // namespace glint::wifi
