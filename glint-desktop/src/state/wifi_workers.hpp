#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "glint/base/channel.hpp"
#include "glint/base/core_error.hpp"
#include "glint/nearby/discovery.hpp"
#include "glint/wifi/ip_address.hpp"
#include "glint/wifi/tcp.hpp"
#include "glint/wifi/wifi_workers.hpp"
#include "state/job_event.hpp"

namespace glint::desktop {

// What a Wi-Fi send or receive needs from the machine; tests put fakes here.
struct WifiWorkers {
    // The address the ticket names (Part of choosing where to listen).
    std::function<Result<wifi::SocketAddress>()> ticket_address;
    // A listener on every address of this machine, on a free port.
    std::function<Result<wifi::TcpListener>()> listen;
    std::function<std::string()> new_pin;
    std::function<Result<void>(wifi::OfferWorkerInput)> start_offer;
    std::function<Result<void>(wifi::FetchWorkerInput)> start_fetch;
    // Null when discovery cannot start at all.
    std::function<std::unique_ptr<nearby::Discovery>()> start_discovery;
    // Where a received item's kept copy is written (the configuration
    // folder): a fetch asks for room there as well as for its spool.
    std::filesystem::path kept_copies_folder;
};

// The machine's listener, PIN, worker threads and Avahi discovery.
WifiWorkers standard_wifi_workers();

// Said next to the PIN field when the sender did not take the typed PIN.
inline constexpr const char* kWrongPinText = "Wrong PIN. Check the 4 digits on the other screen.";

// How the end of a Wi-Fi send or receive that failed reads to the user.
std::string sent_failure_text(const CoreError& error);
std::string received_failure_text(const CoreError& error);

// Turns a worker's reports into events on the window's channel, tagged with
// the transfer they belong to.
class ChannelWifiEvents final : public wifi::WifiEvents {
public:
    ChannelWifiEvents(Channel<JobEvent>::Sender sender, std::uint64_t transfer)
        : sender_(std::move(sender)), transfer_(transfer) {}
    void progress(std::uint64_t done, std::uint64_t total) override;
    void sent(Result<void> outcome) override;
    void received(Result<SpoolFile> payload) override;
    void first_bytes(ByteView head) override;
    // Whether the worker has sent its final event.
    bool ended() const { return ended_.load(); }

private:
    Channel<JobEvent>::Sender sender_;
    std::uint64_t transfer_;
    std::atomic<bool> ended_{false};
};

}  // namespace glint::desktop
