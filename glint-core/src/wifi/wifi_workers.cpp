#include "glint/wifi/wifi_workers.hpp"

#include <pthread.h>

#include <future>
#include <system_error>
#include <thread>

#include "glint/base/hash.hpp"
#include "glint/wifi/handshake.hpp"
#include "glint/wifi/local_address.hpp"
#include "glint/wifi/secret.hpp"
#include "glint/wifi/ticket.hpp"
#include "glint/wifi/transfer.hpp"

namespace glint::wifi {

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(8);
constexpr int kMaxFetchRetries = 4;

void wipe_text(std::string& text) {
    if (!text.empty()) wipe(text.data(), text.size());
    text.clear();
}

// Hashes the payload on a helper thread while the send waits for its first
// receiver, so that the hash is ready when the offer goes out.
std::shared_future<Result<Digest>> hash_in_background(std::shared_ptr<const PayloadSource> payload) {
    auto task = std::make_shared<std::packaged_task<Result<Digest>()>>([payload] { return hash_source(*payload); });
    auto hash = task->get_future().share();
    try {
        std::thread([task] { (*task)(); }).detach();
    } catch (const std::system_error&) {
        (*task)();
    }
    return hash;
}

bool is_io(const CoreError& error) { return error.kind() == CoreError::Kind::Io; }

Result<void> serve_one(TcpStream stream, const OfferWorkerInput& input,
                       const std::shared_future<Result<Digest>>& hash) {
    if (auto prepared = prepare(stream); !prepared) return prepared;
    auto session = handshake(std::move(stream), input.pin, FastRole::Offer);
    if (!session) return fail(session.error());
    const Result<Digest>& digest = hash.get();
    if (!digest) return fail(digest.error());
    WifiEvents& events = *input.events;
    return offer(*session, *input.payload, *digest,
                 [&events](std::uint64_t done, std::uint64_t total) { events.progress(done, total); });
}

// The offer loop, until one receiver has the payload or the send ends
// (`Cancelled` once the user leaves it).
Result<void> serve_offers(const OfferWorkerInput& input) {
    const auto hash = hash_in_background(input.payload);
    int failed_connections = 0;
    int wrong_pins = 0;
    for (;;) {
        auto accepted = accept_connection(input.listener, *input.cancel);
        if (!accepted) return fail(accepted.error());
        if (!is_local_address(accepted->peer.ip)) continue;  // dropped without a word
        if (auto pin = check_pin(input.pin); !pin) return pin;
        if (input.payload->size() == 0) return fail(CoreError::fast("empty pack"));
        if (const auto peer = peer_address(accepted->stream); peer && !is_local_address(peer->ip)) {
            return fail(CoreError::bind_address_not_allowed(to_text(*peer)));
        }

        const auto served = serve_one(std::move(accepted->stream), input, hash);
        if (served) return {};
        if (is_io(served.error())) {
            if (++failed_connections >= kMaxOfferFailures) return served;
        } else if (served.error() == CoreError::wrong_pin()) {
            if (++wrong_pins >= kMaxOfferFailures) return fail(CoreError::too_many_wrong_pins());
        } else {
            return served;
        }
    }
}

Result<SpoolFile> fetch_once(const FetchWorkerInput& input, std::optional<FetchProgress>& kept) {
    auto stream = connect_to(input.peer, kConnectTimeout);
    if (!stream) return fail(stream.error());
    if (auto prepared = prepare(*stream); !prepared) return fail(prepared.error());
    auto session = handshake(std::move(*stream), input.pin, FastRole::Fetch);
    if (!session) return fail(session.error());
    WifiEvents& events = *input.events;
    const std::filesystem::path spool = input.spool_folder.empty() ? default_spool_folder() : input.spool_folder;
    return fetch(
        *session, kept, [&events](std::uint64_t done, std::uint64_t total) { events.progress(done, total); }, spool);
}

// The fetch loop: retries broken connections only once an offer has been seen.
Result<SpoolFile> fetch_with_resume(const FetchWorkerInput& input) {
    if (auto pin = check_pin(input.pin); !pin) return fail(pin.error());
    if (auto checked = check_address(input.peer); !checked) return fail(checked.error());
    std::optional<FetchProgress> kept;
    for (int attempt = 0;; ++attempt) {
        auto payload = fetch_once(input, kept);
        if (payload) return std::move(*payload);
        if (!is_io(payload.error()) || !kept || attempt >= kMaxFetchRetries) return payload;
        std::this_thread::sleep_for(input.retry_step * (attempt + 1));
    }
}

template <typename Body>
Result<void> start_thread(const char* name, Body body) {
    try {
        std::thread thread(std::move(body));
        pthread_setname_np(thread.native_handle(), name);
        thread.detach();
    } catch (const std::system_error& error) {
        return fail(CoreError::io(error.what()));
    }
    return {};
}

}  // namespace

void run_offer_worker(OfferWorkerInput input) {
    auto outcome = serve_offers(input);
    wipe_text(input.pin);
    input.listener.socket.close();
    input.events->sent(std::move(outcome));
}

void run_fetch_worker(FetchWorkerInput input) {
    auto outcome = fetch_with_resume(input);
    wipe_text(input.pin);
    input.events->received(std::move(outcome));
}

Result<void> start_offer_worker(OfferWorkerInput input) {
    auto shared = std::make_shared<OfferWorkerInput>(std::move(input));
    return start_thread("glint-wifi-send", [shared] { run_offer_worker(std::move(*shared)); });
}

Result<void> start_fetch_worker(FetchWorkerInput input) {
    auto shared = std::make_shared<FetchWorkerInput>(std::move(input));
    return start_thread("glint-wifi-recv", [shared] { run_fetch_worker(std::move(*shared)); });
}

}  // namespace glint::wifi
