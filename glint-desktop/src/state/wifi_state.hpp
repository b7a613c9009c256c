#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glint/base/channel.hpp"
#include "glint/base/rgba_image.hpp"
#include "glint/nearby/discovery.hpp"
#include "state/job_event.hpp"
#include "state/navigation.hpp"
#include "state/send_flow.hpp"
#include "state/settings_state.hpp"
#include "state/texture_names.hpp"
#include "state/wifi_workers.hpp"

namespace glint::desktop {

struct TransferProgress {
    bool present = false;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

// Which way the current Wi-Fi transfer goes; the transfer page words itself by it.
enum class WifiDirection : std::uint8_t { None, Sending, Receiving };

// Transfers on this Wi-Fi: nearby discovery and its announcement, the send
// panel (PIN, ticket, progress), the receive prompt (selected sender, code)
// and the flag that cancels the send's worker.
class WifiState {
public:
    WifiState(Navigation& navigation, TextureNames& textures, const SettingsState& settings, const WifiWorkers& workers,
              Channel<JobEvent>::Sender sender);

    // --- Discovery ----------------------------------------------------------------------
    // Starts or stops nearby discovery; stopping withdraws the announcement
    // and forgets the list.
    void set_discovery_running(bool running);
    bool discovery_running() const { return discovery_ != nullptr; }
    bool mdns_registered() const { return discovery_ && discovery_->advertising(); }
    // Withdraws the announcement of the send, if any.
    void end_registration();
    // Why discovery cannot work (no Avahi daemon), once known; empty otherwise.
    // Taken on the receive and Wi-Fi pages, not at start.
    const std::string& discovery_notice() const { return discovery_notice_; }
    // The window's per-frame check on the receive and transfer pages: selects
    // the first nearby send that is not this device and was not declined,
    // when none is selected; forgets a selected send that stopped announcing.
    void check_nearby();

    // --- Send ---------------------------------------------------------------------------
    // The Wi-Fi button on Ready: checks, listens, makes the PIN and ticket,
    // announces the send and starts the offer worker; shows the send panel.
    void start_send(const SendFlow& send);
    // The PIN shown to the receiver.
    const std::string& pin() const { return pin_; }
    // The ticket's text and image; no image when the ticket could not be encoded.
    const std::string& ticket_text() const { return ticket_text_; }
    const std::optional<RgbaImage>& ticket_image() const { return ticket_image_; }
    const TransferProgress& progress() const { return progress_; }
    // What the receive under way brings, once its first bytes have arrived.
    const std::optional<WifiIncoming>& incoming() const { return incoming_; }
    WifiDirection direction() const { return direction_; }

    bool cancel_requested() const { return cancel_->load(); }
    std::shared_ptr<std::atomic<bool>> cancel_flag() const { return cancel_; }
    // A new, unset cancel flag for the next Wi-Fi worker; workers of earlier
    // transfers keep the old one, which stays set.
    std::shared_ptr<std::atomic<bool>> new_cancel_flag();
    // Leaving the send panel: the worker stops, the announcement and the ticket go.
    void cancel_transfer();

    // --- Receive ------------------------------------------------------------------------
    const std::optional<nearby::NearbyPeer>& selected() const { return selected_; }
    const std::string& code_text() const { return code_text_; }
    // Typing a new code takes the wrong-PIN message away.
    void set_code_text(std::string text);
    // Shown next to the PIN field after the sender refused the typed PIN.
    const std::string& pin_message() const { return pin_message_; }
    // A text read by the camera: a ticket selects its sender and fills in its PIN.
    void on_ticket_scanned(const std::string& text);
    // The prompt's Accept: fetches from the selected sender with the typed code.
    void start_receive();
    // The prompt's Decline: forgets the selection and the code. The send
    // (its instance and port) is not offered again while it is announced.
    void decline();
    // Back during a receive: the fetch worker stops (the sender is told) and
    // keeps nothing; its later events belong to nothing. The stopped send
    // counts as declined.
    void stop_receive();
    // The window closes: a receive under way is stopped, and the worker gets
    // up to `grace` to tell the sender before the process ends.
    void shut_down(std::chrono::milliseconds grace);

    // --- Events -------------------------------------------------------------------------
    void on(WifiProgress event);
    void on(WifiIncoming event);
    // The send worker finished; a success is recorded as a send of `send`.
    void on(WifiSent event, SendFlow& send);
    // Whether a receive's final event belongs to the receive under way; it
    // then ends (the caller completes or reports it).
    bool take_receive_end(const WifiReceived& event);
    // A failed receive's text: a wrong PIN goes next to the PIN field (true),
    // anything else to the status line (false).
    bool take_pin_failure(const std::string& text);

    // Home reset: cancels the transfer and forgets its progress and the prompt.
    void reset();

private:
    void take_discovery_notice();
    bool was_declined(const nearby::NearbyPeer& peer) const;

    Navigation& navigation_;
    TextureNames& textures_;
    const SettingsState& settings_;
    const WifiWorkers& workers_;
    Channel<JobEvent>::Sender sender_;

    std::unique_ptr<nearby::Discovery> discovery_;
    std::string discovery_notice_;

    std::string pin_;
    std::string ticket_text_;
    std::optional<RgbaImage> ticket_image_;
    TransferProgress progress_;
    std::optional<WifiIncoming> incoming_;
    WifiDirection direction_ = WifiDirection::None;
    // The number of the transfer under way; events of others are stale.
    std::uint64_t transfer_ = 0;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    // The reports of the receive under way, to learn when its worker ended.
    std::shared_ptr<ChannelWifiEvents> receive_events_;

    std::optional<nearby::NearbyPeer> selected_;
    // Whether the selection came from the nearby list (not from a ticket),
    // so that it goes when the send is no longer announced.
    bool selected_nearby_ = false;
    // Declined sends, by instance name and port, while they are announced.
    struct DeclinedSend {
        std::string service;
        std::uint16_t port = 0;
        bool operator==(const DeclinedSend&) const = default;
    };
    std::vector<DeclinedSend> declined_;
    std::string code_text_;
    std::string pin_message_;
};

}  // namespace glint::desktop
