#include "state/wifi_workers.hpp"

#include "glint/nearby/avahi_discovery.hpp"
#include "glint/pack/memory_budget.hpp"
#include "glint/wifi/listen_address.hpp"
#include "glint/wifi/ticket.hpp"

namespace glint::desktop {

WifiWorkers standard_wifi_workers() {
    WifiWorkers workers;
    workers.ticket_address = [] { return wifi::choose_listen_address(0); };
    workers.listen = [] { return wifi::listen_on_every_address(0); };
    workers.new_pin = wifi::new_pin;
    workers.start_offer = wifi::start_offer_worker;
    workers.start_fetch = wifi::start_fetch_worker;
    workers.start_discovery = nearby::start_avahi_discovery;
    return workers;
}

void ChannelWifiEvents::progress(std::uint64_t done, std::uint64_t total) {
    sender_.send(WifiProgress{done, total, transfer_});
}

void ChannelWifiEvents::sent(Result<void> outcome) {
    WifiSent event;
    event.transfer = transfer_;
    if (!outcome) {
        event.error = outcome.error().kind() == CoreError::Kind::Cancelled ? std::string("Cancelled.") : outcome.error().message();
    }
    sender_.send(std::move(event));
}

void ChannelWifiEvents::received(Result<SpoolFile> payload) {
    WifiReceived event;
    event.transfer = transfer_;
    // The window reads received packs from memory: the spooled payload is
    // read whole when the memory is there, else refused.
    auto bytes = payload ? payload->read_all(pack::available_memory()) : Result<Bytes>(fail(payload.error()));
    if (bytes) {
        event.result = std::move(*bytes);
    } else {
        event.result = std::unexpected(bytes.error().message());
    }
    sender_.send(std::move(event));
}

}  // namespace glint::desktop
