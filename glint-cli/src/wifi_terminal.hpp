#pragma once

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>

#include "failure.hpp"
#include "glint/wifi/wifi_workers.hpp"
#include "progress_line.hpp"

namespace glint::cli {

// Receives a Wi-Fi worker's events: draws a progress bar on standard error
// (plain lines when that is not a terminal) and hands the end to the waiting
// command.
class TerminalWifiEvents : public wifi::WifiEvents {
public:
    void progress(std::uint64_t done, std::uint64_t total) override;
    void sent(Result<void> outcome) override;
    void received(Result<SpoolFile> payload) override;
    void resuming(std::uint64_t done, std::uint64_t total) override;

    // The sender's address, named when the connection to it fails.
    void set_peer(std::string peer) { peer_ = std::move(peer); }

    // Blocks until the offer worker has ended; nothing on success, else its text.
    std::optional<Failure> wait_for_sent();
    // The fetch worker's outcome (it runs on the caller's thread).
    std::expected<SpoolFile, Failure> take_received();
    // The receive ended with part of the payload in, which a store keeps.
    bool kept_for_resume() const {
        std::lock_guard lock(mutex_);
        return stopped_midway_;
    }

private:
    void end_progress_line();

    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool stopped_midway_ = false;
    bool has_ended_ = false;
    std::optional<Failure> sent_;
    std::optional<std::expected<SpoolFile, Failure>> received_;
    std::string peer_;
    ProgressLine progress_;
};

// Half-block rendering of a QR code for a terminal, with a quiet zone.
std::string terminal_qr(std::string_view text);

// The four digits in large block letters.
std::string large_digits(std::string_view digits);

}  // namespace glint::cli
