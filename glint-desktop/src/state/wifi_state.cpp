#include "state/wifi_state.hpp"

namespace glint::desktop {

WifiState::WifiState(Navigation& navigation, TextureNames& textures) : navigation_(navigation), textures_(textures) {}

std::shared_ptr<std::atomic<bool>> WifiState::new_cancel_flag() {
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    return cancel_;
}

void WifiState::cancel_transfer() {
    cancel_->store(true);
    end_registration();
    textures_.drop("ticket");
}

void WifiState::on(WifiProgress event) { progress_ = TransferProgress{true, event.done, event.total}; }

void WifiState::on(WifiSent event, SendFlow& send) {
    if (event.error) {
        navigation_.set_status(*event.error + "  You can still show codes on this screen.");
        if (send.prepared()) navigation_.show(Screen::Ready);
    } else {
        send.record_sent("fast", false);
        navigation_.set_status("Sent on this Wi-Fi.");
        navigation_.show(Screen::Home);
    }
    progress_ = {};
    end_registration();
}

void WifiState::reset() {
    cancel_transfer();
    progress_ = {};
}

void WifiState::on_ticket_scanned(std::string text) {
    (void)text;  // selecting the ticket's sender comes with the Wi-Fi receive
}

}  // namespace glint::desktop
