#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "glint/base/core_error.hpp"

namespace glint::wifi {

// What a Wi-Fi send's QR code tells a receiver: who, where, and the PIN.
struct Ticket {
    std::string name;
    std::string ip;  // as written in the ticket, not re-formatted
    std::uint16_t port = 0;
    std::string pin;
    friend bool operator==(const Ticket&, const Ticket&) = default;
};

// "GPTK1|name|ip|port|pin".
std::string format_ticket(std::string_view name, std::string_view ip, std::uint16_t port, std::string_view pin);
Result<Ticket> parse_ticket(std::string_view text);

// Four ASCII digits, or "fast: pin must be 4 digits".
Result<void> check_pin(std::string_view pin);
// A uniformly drawn PIN 0000..9999 from the secure random source.
std::string new_pin();

}  // namespace glint::wifi
