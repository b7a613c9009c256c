#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "glint/nearby/nearby_list.hpp"

namespace glint::nearby {

// Nearby discovery on this network: announces at most one send and keeps the
// list of the sends it finds. One implementation per platform responder.
class Discovery {
public:
    virtual ~Discovery() = default;
    // Announces a send listening on `port` on every address of this machine,
    // replacing any earlier announcement. Failures are not reported: the
    // receiver can still use the ticket.
    virtual void advertise(const std::string& device_name, std::uint16_t port, const std::string& mode) = 0;
    // Withdraws the announcement, if any.
    virtual void withdraw() = 0;
    virtual bool advertising() const = 0;
    // The nearby list after dropping expired entries.
    virtual std::vector<NearbyPeer> snapshot() = 0;
    // Once, the first time discovery finds it cannot work (no responder
    // running); afterwards nothing until the responder is back and lost again.
    virtual std::optional<std::string> take_notice() = 0;
};

}  // namespace glint::nearby
