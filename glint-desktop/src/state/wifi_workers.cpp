#include "state/wifi_workers.hpp"

#include "glint/nearby/avahi_discovery.hpp"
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

void ChannelWifiEvents::received(Result<wifi::PayloadBuffer> payload) {
    WifiReceived event;
    event.transfer = transfer_;
    if (payload) {
        const ByteView bytes = payload->view();
        event.result = Bytes(bytes.begin(), bytes.end());
    } else {
        event.result = std::unexpected(payload.error().message());
    }
    sender_.send(std::move(event));
}

}  // namespace glint::desktop
