/*
 * Terminal side of nearby discovery for the command line. It starts Avahi discovery and polls it
 * for sends announced by other devices, listing them on standard error and reading the user's
 * choice or PIN from an input stream. Each poll takes a fresh snapshot, filtered by this device's
 * name, and prints any notice the discovery hands over. Every line read from the terminal goes
 * through read_line, which bounds its length.
 */
#include "nearby_terminal.hpp"

#include <cstdio>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "glint/app/device_name.hpp"
#include "glint/app/environment.hpp"
#include "glint/app/folders.hpp"
#include "glint/app/terminal_text.hpp"
#include "glint/nearby/avahi_discovery.hpp"

namespace glint::cli {

namespace {

// Browsing polls at this step, and with kSettle it stops 1.5 s after the first send appears: a
// send found at 0.4 s ends the search at about 1.9 s, unless `wait` ends it sooner.
constexpr std::chrono::milliseconds kPollStep{100};
constexpr std::chrono::milliseconds kSettle{1500};
// A line read from the terminal is never longer than this.
constexpr std::size_t kMaxLine = 256;

// Whether there was a notice (discovery cannot work) to say.
bool say_notice(nearby::Discovery& discovery) {
    const auto notice = discovery.take_notice();
    if (notice) fmt::print(stderr, "glint: {}\n", *notice);
    return notice.has_value();
}

// Peers whose announced name equals own_name are dropped, so this device's own send is never
// offered.
std::vector<nearby::NearbyPeer> others(nearby::Discovery& discovery, std::string_view own_name) {
    std::vector<nearby::NearbyPeer> out;
    for (auto& peer : discovery.snapshot()) {
        if (peer.name != own_name) out.push_back(std::move(peer));
    }
    return out;
}

// Reads up to a newline or the end of the stream. Characters past kMaxLine are still consumed but
// dropped, so an overlong line is cut to 256 characters rather than growing. A trailing carriage
// return from a CRLF terminal is removed.
std::string read_line(std::istream& in) {
    std::string line;
    char c = 0;
    while (in.get(c) && c != '\n') {
        if (line.size() < kMaxLine) line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

std::string nearby_list_line(const nearby::NearbyPeer& peer) {
    return fmt::format("{}\t{}\t{}", app::shown_peer_name(peer.name), app::shown_peer_name(peer.mode),
                       wifi::to_text(peer.address));
}

std::string cli_device_name() {
    return app::saved_device_name(app::config_dir(app::process_environment()),
                                  [] { return app::default_device_name(); });
}

std::unique_ptr<nearby::Discovery> start_nearby_discovery(bool* cannot_work) {
    auto discovery = nearby::start_avahi_discovery();
    if (!discovery) {
        fmt::print(stderr, "glint: nearby discovery could not start; the ticket still works\n");
        return nullptr;
    }
    // A notice right after start is taken to mean discovery cannot work. It is printed and
    // reported through cannot_work, but the discovery is still returned.
    const bool said = say_notice(*discovery);
    if (cannot_work != nullptr) *cannot_work = said;
    return discovery;
}

std::expected<nearby::NearbyPeer, Failure> choose_nearby_send(nearby::Discovery& discovery, std::string_view own_name,
                                                              std::chrono::milliseconds wait, std::istream& in) {
    fmt::print(stderr, "Looking for nearby sends on this Wi-Fi…\n");
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> first_seen;
    std::vector<nearby::NearbyPeer> found;
    // The loop ends kSettle after the first send is seen, or once `wait` has passed since start,
    // whichever comes first.
    for (;;) {
        say_notice(discovery);
        found = others(discovery, own_name);
        const auto now = std::chrono::steady_clock::now();
        if (!found.empty() && !first_seen) first_seen = now;
        if (first_seen && now - *first_seen >= kSettle) break;
        if (now - start >= wait) break;
        std::this_thread::sleep_for(kPollStep);
    }
    if (found.empty()) return std::unexpected("No nearby send on this Wi-Fi.");
    for (std::size_t i = 0; i < found.size(); ++i) {
        fmt::print(stderr, "  {}. {}  ({})\n", i + 1, app::shown_peer_name(found[i].name),
                   wifi::to_text(found[i].address));
    }
    // A single send is chosen without asking.
    if (found.size() == 1) return found.front();
    fmt::print(stderr, "Which one? [1-{}] ", found.size());
    std::fflush(stderr);
    const std::string answer = read_line(in);
    std::size_t choice = 0;
    // Only digits are accepted, and once choice exceeds found.size() any further digit is refused,
    // so a long run of digits cannot overflow. With three sends, "12" parses to 12 and fails the
    // range check below, while "1x" fails here.
    for (char c : answer) {
        if (c < '0' || c > '9' || choice > found.size()) return std::unexpected("receive: no such send");
        choice = choice * 10 + static_cast<std::size_t>(c - '0');
    }
    // An empty answer leaves choice at 0, which this check refuses.
    if (choice < 1 || choice > found.size()) return std::unexpected("receive: no such send");
    return found[choice - 1];
}

// The PIN is returned exactly as read_line gives it, at most kMaxLine characters and possibly
// empty.
std::string ask_pin(std::string_view sender_name, std::istream& in) {
    fmt::print(stderr, "{} is sending on this Wi-Fi. PIN: ", app::shown_peer_name(sender_name));
    std::fflush(stderr);
    return read_line(in);
}

}  // namespace glint::cli
