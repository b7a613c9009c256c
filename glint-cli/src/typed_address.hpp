#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "glint/wifi/ip_address.hpp"

namespace glint::cli {

// An address typed after --listen or --peer, or why it cannot be used in
// words that say what to type instead. `command` starts the message ("send");
// `expected_form` names what was wanted ("an IP address", "HOST:PORT").
std::expected<wifi::SocketAddress, std::string> typed_address(std::string_view command, std::string_view given,
                                                              wifi::PortRule port, std::string_view expected_form);

}  // namespace glint::cli
