#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "state/job_event.hpp"
#include "state/navigation.hpp"
#include "state/send_flow.hpp"
#include "state/texture_names.hpp"

namespace glint::desktop {

struct TransferProgress {
    bool present = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Transfers on this Wi-Fi: nearby discovery, the current mDNS registration,
// the PIN, the progress of a transfer and the flag that cancels its workers.
class WifiState {
public:
    WifiState(Navigation& navigation, TextureNames& textures);

    bool discovery_running() const { return discovery_running_; }
    void set_discovery_running(bool running) { discovery_running_ = running; }
    bool mdns_registered() const { return mdns_registered_; }
    void end_registration() { mdns_registered_ = false; }

    // The PIN shown to the receiver.
    const std::string& pin() const { return pin_; }
    void set_pin(std::string pin) { pin_ = std::move(pin); }
    const TransferProgress& progress() const { return progress_; }

    bool cancel_requested() const { return cancel_->load(); }
    std::shared_ptr<std::atomic<bool>> cancel_flag() const { return cancel_; }
    // A new, unset cancel flag for the next Wi-Fi worker; workers of earlier
    // transfers keep the old one, which stays set.
    std::shared_ptr<std::atomic<bool>> new_cancel_flag();

    // Back from the waiting or sending page: the workers stop, the ticket goes.
    void cancel_transfer();

    // A Wi-Fi ticket read by the camera on the Receive screen.
    void on_ticket_scanned(std::string text);

    void on(WifiProgress event);
    // The send worker finished; a success is recorded as a send of `send`.
    void on(WifiSent event, SendFlow& send);

    // Home reset: cancels the transfer and forgets its progress.
    void reset();

private:
    Navigation& navigation_;
    TextureNames& textures_;

    bool discovery_running_ = false;
    bool mdns_registered_ = false;
    std::string pin_;
    TransferProgress progress_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace glint::desktop
