/*
 * Text tickets tell a receiver where to connect, written as the magic, name, IP, port and pin
 * joined by bars. format_ticket writes the fields as given. parse_ticket trims surrounding space
 * and splits at every bar, then accepts only five pieces with the magic first, a port up to 65535,
 * an IP that is_local_address accepts and a four-digit pin. new_pin draws a uniform number below
 * 10000 as four digits.
 */
#include "glint/wifi/ticket.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "glint/base/utf8_text.hpp"
#include "glint/wifi/ip_address.hpp"
#include "glint/wifi/local_address.hpp"

namespace glint::wifi {

namespace {

constexpr std::string_view kTicketMagic = "GPTK1";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_four_digits(std::string_view text) { return text.size() == 4 && std::ranges::all_of(text, is_digit); }

// n bars give n+1 pieces, empty ones kept: "a||b" gives "a", "", "b".
std::vector<std::string_view> split_at_bars(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto bar = text.find('|');
        pieces.push_back(text.substr(0, bar));
        if (bar == std::string_view::npos) return pieces;
        text.remove_prefix(bar + 1);
    }
}

// An optional single '+', then one or more digits, at most 65535.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || !std::ranges::all_of(text, is_digit)) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so long inputs stop before overflow; leading zeros pass, e.g.
        // "+00080" gives 80.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string format_ticket(std::string_view name, std::string_view ip, std::uint16_t port, std::string_view pin) {
    // The name is not escaped, so a name holding a bar yields six pieces and the ticket does not
    // parse.
    return fmt::format("{}|{}|{}|{}|{}", kTicketMagic, name, ip, port, pin);
}

Result<Ticket> parse_ticket(std::string_view text) {
    // Copied from a terminal or a message, a ticket often brings a space or
    // a line end along; inside it nothing is forgiven.
    const auto pieces = split_at_bars(utf8::trim(text));
    if (pieces.size() != 5 || pieces[0] != kTicketMagic)
        return fail(CoreError::fast(WifiReason::InvalidTicket, "invalid ticket"));
    const auto port = parse_port(pieces[3]);
    if (!port) return fail(CoreError::fast(WifiReason::InvalidTicket, "invalid ticket port"));
    const auto ip = parse_ip_address(pieces[2]);
    if (!ip) return fail(CoreError::fast(WifiReason::InvalidTicket, "invalid ticket ip"));
    if (!is_local_address(*ip)) return fail(CoreError::fast(WifiReason::InvalidTicket, "ticket ip is not local"));
    if (!is_four_digits(pieces[4])) return fail(CoreError::fast(WifiReason::InvalidTicket, "invalid ticket pin"));
    // The IP is kept as the text it came in.
    return Ticket{std::string(pieces[1]), std::string(pieces[2]), *port, std::string(pieces[4])};
}

Result<void> check_pin(std::string_view pin) {
    if (!is_four_digits(pin)) return fail(CoreError::fast(WifiReason::PinNotFourDigits, "pin must be 4 digits"));
    return {};
}

// randombytes_uniform gives 0 to 9999 without modulo bias; {:04} pads, e.g. 42 becomes "0042".
std::string new_pin() { return fmt::format("{:04}", randombytes_uniform(10000)); }

}  // namespace glint::wifi
