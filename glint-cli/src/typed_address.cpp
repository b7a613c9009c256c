/*
 * Parses an address typed for a command with wifi::parse_typed_address. Each of its errors becomes
 * a message that starts with the command's name. The typed text passes through terminal_safe_line
 * before it is shown.
 */
#include "typed_address.hpp"

#include <fmt/format.h>

#include "glint/app/terminal_text.hpp"

namespace glint::cli {

namespace {

// The typed text with "%eth0" where the interface goes: "[fe80::1%eth0]:80".
std::string with_interface_example(std::string_view given) {
    // The interface goes before ']' when there is one, else at the end: "fe80::1" gives
    // "fe80::1%eth0".
    const auto close = given.find(']');
    const std::size_t at = close == std::string_view::npos ? given.size() : close;
    return fmt::format("{}%eth0{}", given.substr(0, at), given.substr(at));
}

}  // namespace

std::expected<wifi::SocketAddress, std::string> typed_address(std::string_view command, std::string_view given,
                                                              wifi::PortRule port, std::string_view expected_form) {
    const auto address = wifi::parse_typed_address(given, port);
    if (address) return *address;
    // The typed text can hold control characters, so only a sanitized copy goes into messages.
    const std::string shown = app::terminal_safe_line(given);
    switch (address.error()) {
        case wifi::TypedAddressError::NotAnAddress:
            return std::unexpected(fmt::format("{}: '{}' is not {}", command, shown, expected_form));
        case wifi::TypedAddressError::UnknownInterface:
            return std::unexpected(
                fmt::format("{}: '{}' names no network interface of this computer after '%' ('ip address' lists them)",
                            command, shown));
        case wifi::TypedAddressError::InterfaceMissing:
            return std::unexpected(
                fmt::format("{}: '{}' is a link-local address, which is reachable only through one network interface: "
                            "add its name after '%', as in {}",
                            command, shown, app::terminal_safe_line(with_interface_example(given))));
    }
    // Reached only for an error value outside the three listed ones; it reads as NotAnAddress.
    return std::unexpected(fmt::format("{}: '{}' is not {}", command, shown, expected_form));
}

}  // namespace glint::cli
