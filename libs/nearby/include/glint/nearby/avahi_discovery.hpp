#pragma once

#include <memory>

#include "glint/nearby/discovery.hpp"

namespace glint::nearby {

// Discovery through the Avahi daemon, on the thread "glint-mdns". Works
// without a running daemon (it says so once and waits for one to appear);
// null only when the client library cannot start at all.
std::unique_ptr<Discovery> start_avahi_discovery();

}  // namespace glint::nearby
