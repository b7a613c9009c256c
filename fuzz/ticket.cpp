// Ticket and address texts come from a camera or the command line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "glint/wifi/ip_address.hpp"
#include "glint/wifi/local_address.hpp"
#include "glint/wifi/ticket.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto ticket = glint::wifi::parse_ticket(text)) {
        // A parsed ticket always names a local address and a valid PIN.
        const auto ip = glint::wifi::parse_ip_address(ticket->ip);
        if (!ip || !glint::wifi::is_local_address(*ip) || !glint::wifi::check_pin(ticket->pin)) __builtin_trap();
        if (glint::wifi::format_ticket(ticket->name, ticket->ip, ticket->port, ticket->pin).size() > size)
            __builtin_trap();
    }
    if (const auto address = glint::wifi::parse_socket_address(text)) {
        if (glint::wifi::parse_socket_address(glint::wifi::to_text(*address)) != address) __builtin_trap();
    }
    return 0;
}
