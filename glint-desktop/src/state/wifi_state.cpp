#include "state/wifi_state.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "glint/wifi/local_address.hpp"
#include "glint/wifi/payload_source.hpp"
#include "glint/wifi/ticket.hpp"
#include "glint/wifi/ticket_image.hpp"

namespace glint::desktop {

namespace {

constexpr const char* kPasswordOn = "Wi-Fi is already encrypted with its PIN. Turn off the password to use Wi-Fi.";
constexpr const char* kWifiOff = "This Wi-Fi is turned off in Settings.";
constexpr const char* kNoLocalAddress = "No local address (WAN dropped).";
constexpr const char* kCannotListen = "Could not listen on this Wi-Fi.";
constexpr const char* kCannotStartSend = "Could not start the Wi-Fi send.";
constexpr const char* kCannotStartReceive = "Could not start the Wi-Fi receive.";
constexpr const char* kNeedCode = "Enter the 4-digit code from the other screen.";
constexpr const char* kNoNearbySend = "No nearby send on this Wi-Fi.";
constexpr const char* kOfferMode = "offer";

// The offer reads a pack in a file a chunk at a time; one in memory is copied.
Result<std::shared_ptr<const wifi::PayloadSource>> source_of(const PreparedSend& send) {
    if (send.in_file()) return wifi::file_source(send.pack_file);
    return wifi::bytes_source(send.payload);
}

// The first four ASCII digits of a typed code, every other character dropped.
std::string four_digits(const std::string& typed) {
    std::string digits;
    for (char c : typed) {
        if (c >= '0' && c <= '9' && digits.size() < 4) digits += c;
    }
    return digits;
}

}  // namespace

WifiState::WifiState(Navigation& navigation, TextureNames& textures, const SettingsState& settings,
                     const WifiWorkers& workers, Channel<JobEvent>::Sender sender)
    : navigation_(navigation),
      textures_(textures),
      settings_(settings),
      workers_(workers),
      sender_(std::move(sender)) {}

// --- Discovery ------------------------------------------------------------------------

void WifiState::set_discovery_running(bool running) {
    if (running && !discovery_) {
        if (workers_.start_discovery) discovery_ = workers_.start_discovery();
    } else if (!running && discovery_) {
        discovery_->withdraw();
        discovery_.reset();
        selected_.reset();
    }
}

void WifiState::end_registration() {
    if (discovery_) discovery_->withdraw();
}

void WifiState::take_discovery_notice() {
    if (!discovery_) return;
    auto notice = discovery_->take_notice();
    if (!notice) return;
    discovery_notice_ = std::move(*notice);
    // Said once where it matters: the send panel shows it itself; on the
    // receive side it goes to the status line unless that holds a message.
    if (direction_ != WifiDirection::Sending && navigation_.status().empty())
        navigation_.set_status(Status::attention(discovery_notice_));
}

bool WifiState::was_declined(const nearby::NearbyPeer& peer) const {
    return std::ranges::find(declined_, DeclinedSend{peer.service, peer.address.port}) != declined_.end();
}

void WifiState::check_nearby() {
    take_discovery_notice();
    if (!discovery_) return;
    std::vector<nearby::NearbyPeer> peers = discovery_->snapshot();
    const auto announced = [&peers](const std::string& service, std::uint16_t port) {
        return std::ranges::any_of(peers, [&](const nearby::NearbyPeer& peer) {
            return peer.service == service && peer.address.port == port;
        });
    };
    // A declined send is forgotten once it stops announcing; it may come back as a new send.
    std::erase_if(declined_, [&](const DeclinedSend& send) { return !announced(send.service, send.port); });
    // An offer whose sender went away is withdrawn from the prompt, but not
    // while its transfer runs: the worker's own end tells about that.
    if (selected_ && selected_nearby_ && direction_ != WifiDirection::Receiving &&
        std::ranges::find(peers, selected_->address, &nearby::NearbyPeer::address) == peers.end()) {
        selected_.reset();
        code_text_.clear();
        pin_message_.clear();
    }
    if (selected_) return;
    std::erase_if(peers, [this](const nearby::NearbyPeer& peer) { return was_declined(peer); });
    selected_ = nearby::first_other_peer(peers, settings_.values().device_name);
    selected_nearby_ = selected_.has_value();
}

// --- Send -----------------------------------------------------------------------------

std::shared_ptr<std::atomic<bool>> WifiState::new_cancel_flag() {
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    return cancel_;
}

void WifiState::start_send(const SendFlow& send) {
    if (send.password_on()) {
        navigation_.set_status(Status::attention(kPasswordOn));
        return;
    }
    const PreparedSend* prepared = send.wifi_payload();
    if (prepared == nullptr) return;
    const app::Settings& settings = settings_.values();
    if (!settings.fast_enabled) {
        navigation_.set_status(Status::error(kWifiOff));
        return;
    }
    // The send listens on every address; the ticket names the one of the
    // interface that carries the default route.
    const auto address = workers_.ticket_address ? workers_.ticket_address() : Result<wifi::SocketAddress>{};
    if (!workers_.ticket_address || !address || !wifi::is_local_address(address->ip)) {
        navigation_.set_status(Status::error(kNoLocalAddress));
        return;
    }
    auto listener = workers_.listen ? workers_.listen() : Result<wifi::TcpListener>{};
    const auto bound = workers_.listen && listener ? wifi::local_address(*listener) : Result<wifi::SocketAddress>{};
    if (!workers_.listen || !listener || !bound) {
        navigation_.set_status(Status::error(kCannotListen));
        return;
    }
    const std::uint16_t port = bound->port;
    auto source = source_of(*prepared);
    if (!source) {
        navigation_.set_status(Status::error(kCannotStartSend));
        return;
    }

    pin_ = workers_.new_pin ? workers_.new_pin() : wifi::new_pin();
    ticket_text_ = wifi::format_ticket(settings.device_name, wifi::to_text(address->ip), port, pin_);
    ticket_image_.reset();
    if (auto image = wifi::ticket_image(ticket_text_)) ticket_image_ = std::move(*image);
    textures_.drop("ticket");  // the panel uploads this send's image
    if (discovery_) discovery_->advertise(settings.device_name, port, kOfferMode);

    new_cancel_flag();
    progress_ = TransferProgress{true, 0, (*source)->size()};
    direction_ = WifiDirection::Sending;
    ++transfer_;
    take_discovery_notice();
    navigation_.show(Screen::WifiWaiting);

    wifi::OfferWorkerInput input{std::make_shared<ChannelWifiEvents>(sender_, transfer_), pin_, std::move(*source),
                                 std::move(*listener), cancel_};
    const auto started = workers_.start_offer ? workers_.start_offer(std::move(input)) : Result<void>{};
    if (!workers_.start_offer || !started) {
        cancel_transfer();
        progress_ = {};
        incoming_.reset();
        direction_ = WifiDirection::None;
        navigation_.set_status(Status::error(kCannotStartSend));
        navigation_.show(Screen::Ready);
    }
}

void WifiState::cancel_transfer() {
    cancel_->store(true);
    end_registration();
    textures_.drop("ticket");
    ticket_image_.reset();
}

// --- Receive --------------------------------------------------------------------------

void WifiState::on_ticket_scanned(const std::string& text) {
    const auto ticket = wifi::parse_ticket(text);
    if (!ticket) return;  // not a ticket: nothing changes
    const auto ip = wifi::parse_ip_address(ticket->ip);
    if (!ip) return;
    selected_ = nearby::NearbyPeer{ticket->name, kOfferMode, ticket->name, nearby::Clock::now(), {*ip, ticket->port}};
    selected_nearby_ = false;
    code_text_ = ticket->pin;
    pin_message_.clear();
}

void WifiState::start_receive() {
    const std::string digits = four_digits(code_text_);
    if (digits.size() < 4) {
        navigation_.set_status(Status::attention(kNeedCode));
        return;
    }
    code_text_ = digits;
    if (!selected_) {
        navigation_.set_status(Status::error(kNoNearbySend));
        return;
    }
    ++transfer_;
    direction_ = WifiDirection::Receiving;
    progress_ = {};
    incoming_.reset();
    navigation_.show(Screen::WifiSending);
    // What the camera page said (no camera, a foreign code) is not about this transfer.
    navigation_.clear_status();
    receive_events_ = std::make_shared<ChannelWifiEvents>(sender_, transfer_);
    wifi::FetchWorkerInput input{receive_events_, digits, selected_->address};
    input.cancel = new_cancel_flag();
    // Spooled in the default folder, then kept under the configuration
    // folder: room for both is asked before the sender sends anything.
    input.delivery_folder = workers_.kept_copies_folder;
    const auto started = workers_.start_fetch ? workers_.start_fetch(std::move(input)) : Result<void>{};
    if (!workers_.start_fetch || !started) {
        direction_ = WifiDirection::None;
        navigation_.set_status(Status::error(kCannotStartReceive));
        navigation_.show(Screen::Receive);
    }
}

void WifiState::set_code_text(std::string text) {
    if (text != code_text_) pin_message_.clear();
    code_text_ = std::move(text);
}

bool WifiState::take_pin_failure(const std::string& text) {
    if (text != kWrongPinText) return false;
    pin_message_ = text;
    return true;
}

void WifiState::decline() {
    if (selected_ && !was_declined(*selected_)) declined_.push_back({selected_->service, selected_->address.port});
    selected_.reset();
    code_text_.clear();
    pin_message_.clear();
}

void WifiState::stop_receive() {
    if (direction_ != WifiDirection::Receiving) return;
    cancel_->store(true);
    ++transfer_;  // what the stopped worker still reports concerns nobody
    progress_ = {};
    incoming_.reset();
    direction_ = WifiDirection::None;
    decline();
}

void WifiState::shut_down(std::chrono::milliseconds grace) {
    if (direction_ != WifiDirection::Receiving) return;
    stop_receive();
    const auto events = receive_events_;
    const auto end = std::chrono::steady_clock::now() + grace;
    while (events && !events->ended() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// --- Events ---------------------------------------------------------------------------

void WifiState::on(WifiProgress event) {
    if (event.transfer != transfer_) return;
    progress_ = TransferProgress{true, event.done, event.total};
}

void WifiState::on(WifiIncoming event) {
    if (event.transfer != transfer_ || direction_ != WifiDirection::Receiving) return;
    incoming_ = std::move(event);
}

void WifiState::on(WifiSent event, SendFlow& send) {
    // The end of a send the user has replaced or reset concerns nobody.
    if (event.transfer != transfer_) return;
    if (event.error) {
        navigation_.set_status({event.error->kind, event.error->text + "  You can still show codes on this screen."});
        // A user who left the panel for the codes stays with them.
        if (send.prepared() && navigation_.screen() != Screen::Codes) navigation_.show(Screen::Ready);
    } else {
        // The worker succeeds once the receiver's receipt has arrived.
        send.record_sent(app::TransferMethod::WiFi, false);
        navigation_.set_status(Status::done("Sent on this Wi-Fi."));
        navigation_.show(Screen::Home);
    }
    progress_ = {};
    incoming_.reset();
    direction_ = WifiDirection::None;
    end_registration();
    textures_.drop("ticket");
    ticket_image_.reset();
}

bool WifiState::take_receive_end(const WifiReceived& event) {
    if (event.transfer != transfer_) return false;
    progress_ = {};
    incoming_.reset();
    direction_ = WifiDirection::None;
    if (event.result) {
        selected_.reset();
        code_text_.clear();
    }
    return true;
}

void WifiState::reset() {
    stop_receive();
    cancel_transfer();
    ++transfer_;  // events still on their way belong to nothing now
    progress_ = {};
    incoming_.reset();
    direction_ = WifiDirection::None;
    pin_.clear();
    ticket_text_.clear();
    selected_.reset();
    code_text_.clear();
    pin_message_.clear();
}

}  // namespace glint::desktop
