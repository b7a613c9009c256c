#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "glint/base/bytes.hpp"
#include "glint/base/core_error.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/wifi/ip_address.hpp"
#include "glint/wifi/payload_source.hpp"
#include "glint/wifi/resume_store.hpp"
#include "glint/wifi/tcp.hpp"
#include "glint/wifi/transfer.hpp"

namespace glint::wifi {

// Where a Wi-Fi worker reports to: the window's job channel, or the command line.
// Called from the worker's thread.
class WifiEvents {
public:
    virtual ~WifiEvents() = default;
    // After every chunk, from either worker.
    virtual void progress(std::uint64_t done, std::uint64_t total) = 0;
    // Once, when the offer worker ends: success, or why the send ended
    // (`Cancelled` when the user left it).
    virtual void sent(Result<void> outcome) = 0;
    // Once, when the fetch worker ends: the payload in its spool file, or why it failed.
    virtual void received(Result<SpoolFile> payload) = 0;
    // Once per receive, after its first chunk: the payload's first bytes (up
    // to kHeadBytes), so that the window can say what is coming.
    virtual void first_bytes(ByteView /*head*/) {}
    // Once per receive, when it picks up the first `done` bytes that an
    // earlier receive kept (FetchWorkerInput::resume).
    virtual void resuming(std::uint64_t /*done*/, std::uint64_t /*total*/) {}
};

// Wrong guesses, and connections broken after the PIN was proved, that a
// send tolerates before it gives up. Other failures before the PIN was
// proved close only their own connection.
inline constexpr int kMaxOfferFailures = 5;

// How much of a payload's beginning a receive reports (a pack's header and manifest).
inline constexpr std::size_t kHeadBytes = 256 * 1024;

struct OfferWorkerInput {
    std::shared_ptr<WifiEvents> events;
    std::string pin;
    std::shared_ptr<const PayloadSource> payload;
    TcpListener listener;
    // Set by the window when the user leaves the send.
    std::shared_ptr<std::atomic<bool>> cancel;
    // From accept to key confirmation; a peer still short of it is shut out.
    std::chrono::milliseconds handshake_deadline{15000};
};

struct FetchWorkerInput {
    std::shared_ptr<WifiEvents> events;
    std::string pin;
    SocketAddress peer;
    // Attempt i waits (i + 1) steps before reconnecting.
    std::chrono::milliseconds retry_step{400};
    // Where the payload is spooled while it arrives; empty for the default.
    std::filesystem::path spool_folder;
    // Where the item is written once it is whole (the output, the kept
    // copies), empty for nowhere: room for it there is asked before the
    // sender sends, as well as room for the spool.
    std::filesystem::path delivery_folder;
    // Set by the window when the user stops the receive; null for none. The
    // sender is told, and nothing received is kept.
    std::shared_ptr<std::atomic<bool>> cancel;
    // Where what arrives is kept across restarts of the receive; null for
    // a receive that keeps nothing once it ends.
    std::shared_ptr<ResumeStore> resume;
    // Sees the payload's bytes as they arrive (FetchOptions::observe).
    ArrivalObserver observe;
};

// Thread bodies: serve connections until one receiver has the payload, or
// fetch with resume. Each sends exactly one final event.
void run_offer_worker(OfferWorkerInput input);
void run_fetch_worker(FetchWorkerInput input);

// Run the bodies on their own detached threads ("glint-wifi-send",
// "glint-wifi-recv"). They succeed (a thread that cannot be made ends the
// process); the result is the shape the window's fakes share.
Result<void> start_offer_worker(OfferWorkerInput input);
Result<void> start_fetch_worker(FetchWorkerInput input);

}  // namespace glint::wifi
