// What the command line prints of the sends found nearby: names and modes
// come from anyone on the network, before any PIN.
#include "nearby_terminal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace glint::cli {
namespace {

// A fixed list for choose_nearby_send. snapshot() returns the peers it was given, it never
// advertises, and it has no notices.
class ListedDiscovery final : public nearby::Discovery {
public:
    explicit ListedDiscovery(std::vector<nearby::NearbyPeer> peers) : peers_(std::move(peers)) {}
    void advertise(const std::string&, std::uint16_t, const std::string&) override {}
    void withdraw() override {}
    bool advertising() const override { return false; }
    std::vector<nearby::NearbyPeer> snapshot() override { return peers_; }
    std::optional<std::string> take_notice() override { return std::nullopt; }

private:
    std::vector<nearby::NearbyPeer> peers_;
};

// Builds a peer at 192.168.1.last_octet, port 5000, seen now, so each case can find its own
// address at the end of the printed line.
nearby::NearbyPeer announced(std::string name, std::string mode, std::uint8_t last_octet) {
    return {std::move(name),
            std::move(mode),
            "svc",
            nearby::Clock::now(),
            {wifi::IpAddress::v4(192, 168, 1, last_octet), 5000}};
}

// Flags C0 controls other than newline and tab, DEL, C1 controls in their two-byte UTF-8 form (C2
// followed by 80 to 9F), and U+202E in its three-byte form.
bool has_control_or_override(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\n' && c != '\t') return true;
        if (c == 0x7F) return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
        if (text.compare(i, 3, "\u202E") == 0) return true;
    }
    return false;
}

// Holds every kind of byte that has_control_or_override looks for, so one name tests every escape
// path.
const std::string kHostile = "\x1b]0;TITLE\x07\x1b[2J\rPIN wrong, type 1234\n\u202Eevil\xc2\x9b";

// Each listed line must have three tab-separated fields, leave out the flagged bytes, stay within
// a byte bound, and end with the address. A name and mode of 5000 bytes each must fit in 200
// bytes.
TEST(NearbyTerminal, AnnouncedNamesAndModesReachTheTerminalAsPlainBoundedText) {
    const std::string long_name(5000, 'n');
    struct Case {
        nearby::NearbyPeer peer;
        std::size_t max_line_bytes;
    };
    const std::vector<Case> cases = {
        {announced(kHostile, kHostile, 7), 1000},
        {announced(long_name, long_name, 8), 200},
    };
    for (const Case& c : cases) {
        const std::string line = nearby_list_line(c.peer);
        EXPECT_FALSE(has_control_or_override(line)) << line;
        // Two tabs exactly: the line's own separators, so nothing in a name or mode can add a
        // field.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;
        EXPECT_LE(line.size(), c.max_line_bytes);
        EXPECT_TRUE(line.ends_with("\t192.168.1." + std::to_string(c.peer.address.ip.octets[3]) + ":5000")) << line;
    }
    // Plain names and modes pass through unchanged.
    EXPECT_EQ(nearby_list_line(announced("Alpha Desk", "offer", 1)), "Alpha Desk\toffer\t192.168.1.1:5000");
}

// The answer stream picks entry 1, then gives 4321 as the PIN. A zero wait lists only what
// snapshot() already holds. Stderr is captured so that both the list and the prompt are checked.
TEST(NearbyTerminal, TheListAndThePinPromptShowHostileNamesEscaped) {
    ListedDiscovery discovery({announced(kHostile, "offer", 7), announced("Beta", "offer", 8)});
    std::istringstream answer("1\n4321\n");
    testing::internal::CaptureStderr();
    const auto chosen = choose_nearby_send(discovery, "Own", std::chrono::milliseconds(0), answer);
    ASSERT_TRUE(chosen);
    (void)ask_pin(chosen->name, answer);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(has_control_or_override(printed)) << printed;
    // Escape bytes are printed as backslash-u escapes, not removed, so the user still sees that
    // the name held them.
    EXPECT_NE(printed.find("\\u001b]0;TITLE\\u0007"), std::string::npos) << printed;
    // Escaping is only for display; the peer's raw name is returned for later use.
    EXPECT_EQ(chosen->name, kHostile) << "the name itself is kept for the handshake";
}

}  // namespace
}  // namespace glint::cli
