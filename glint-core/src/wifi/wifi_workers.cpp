#include "glint/wifi/wifi_workers.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "glint/base/hash.hpp"
#include "glint/base/thread.hpp"
#include "glint/wifi/handshake.hpp"
#include "glint/wifi/local_address.hpp"
#include "glint/wifi/secret.hpp"
#include "glint/wifi/ticket.hpp"
#include "glint/wifi/transfer.hpp"

namespace glint::wifi {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kConnectTimeout = std::chrono::seconds(8);
// Handshakes served at once: a peer that never finishes holds one of them.
constexpr std::size_t kMaxHandshakes = 4;
// How often the offer loop looks at its handshakes and the cancel flag.
constexpr int kBoardTickMs = 50;
constexpr int kMaxFetchRetries = 4;

void wipe_text(std::string& text) {
    if (!text.empty()) wipe(text.data(), text.size());
    text.clear();
}

// Hashes the payload on a helper thread while the send waits for its first
// receiver, so that the hash is ready when the offer goes out.
std::shared_future<Result<Digest>> hash_in_background(const std::shared_ptr<const PayloadSource>& payload) {
    auto task = std::make_shared<std::packaged_task<Result<Digest>()>>([payload] { return hash_source(*payload); });
    auto hash = task->get_future().share();
    spawn_named_thread("glint-wifi-hash", [task] { (*task)(); });
    return hash;
}

bool is_io(const CoreError& error) { return error.kind() == CoreError::Kind::Io; }

// Handshakes in progress, shared by the offer loop and one thread per
// handshake. Until a peer has confirmed the PIN, a failure costs only its own
// connection; wrong PINs count against the send.
struct HandshakeBoard {
    struct Pending {
        Descriptor watch;  // a duplicate, so the loop can shut a late peer out
        Clock::time_point deadline;
        bool finished = false;
    };

    explicit HandshakeBoard(std::string pin_text) : pin(std::move(pin_text)) {}
    ~HandshakeBoard() { wipe_text(pin); }

    std::mutex mutex;
    std::list<Pending> pending;
    std::optional<FastSession> ready;  // the first peer that proved the PIN
    int wrong_pins = 0;
    bool closed = false;  // the send has ended: later sessions are dropped
    std::string pin;
};

void run_handshake(const std::shared_ptr<HandshakeBoard>& board, std::list<HandshakeBoard::Pending>::iterator entry,
                   TcpStream stream) {
    auto session = handshake(std::move(stream), board->pin, FastRole::Offer);
    std::lock_guard lock(board->mutex);
    entry->finished = true;
    if (session) {
        if (!board->ready && !board->closed) board->ready = std::move(*session);
    } else if (session.error() == CoreError::wrong_pin()) {
        ++board->wrong_pins;
    }
}

// Hands a new connection to a handshake thread, or drops it when a handful
// are already in progress (the loop waits for room first).
void start_handshake(const std::shared_ptr<HandshakeBoard>& board, TcpStream stream, Clock::duration deadline) {
    if (!prepare(stream)) return;
    Descriptor watch(::fcntl(stream.socket.get(), F_DUPFD_CLOEXEC, 0));
    if (!watch.valid()) return;
    std::list<HandshakeBoard::Pending>::iterator entry;
    {
        std::lock_guard lock(board->mutex);
        if (board->pending.size() >= kMaxHandshakes) return;
        board->pending.push_back({std::move(watch), Clock::now() + deadline});
        entry = std::prev(board->pending.end());
    }
    auto shared_stream = std::make_shared<TcpStream>(std::move(stream));
    spawn_named_thread("glint-handshake",
                       [board, entry, shared_stream] { run_handshake(board, entry, std::move(*shared_stream)); });
}

// What the loop sees on the board: a session to serve, the end of the send,
// or nothing yet. Forgets finished handshakes and shuts out overdue ones.
Result<std::optional<FastSession>> look_at_board(HandshakeBoard& board) {
    std::lock_guard lock(board.mutex);
    const auto now = Clock::now();
    for (auto it = board.pending.begin(); it != board.pending.end();) {
        if (it->finished) {
            it = board.pending.erase(it);
            continue;
        }
        // The handshake thread's blocked read ends at once.
        if (now >= it->deadline) ::shutdown(it->watch.get(), SHUT_RDWR);
        ++it;
    }
    if (board.wrong_pins >= kMaxOfferFailures) return fail(CoreError::too_many_wrong_pins());
    std::optional<FastSession> session = std::move(board.ready);
    board.ready.reset();
    return session;
}

// Ends every handshake still running, once the send is over.
void close_board(HandshakeBoard& board) {
    std::lock_guard lock(board.mutex);
    board.closed = true;
    board.ready.reset();
    for (const auto& entry : board.pending) ::shutdown(entry.watch.get(), SHUT_RDWR);
}

// Whether another handshake may start. When all are taken, new connections
// wait in the listener's queue rather than being dropped, so a burst of
// strangers cannot turn the real receiver away.
bool board_has_room(HandshakeBoard& board) {
    std::lock_guard lock(board.mutex);
    return board.pending.size() < kMaxHandshakes;
}

// True once the listener has a connection waiting, after at most one tick.
bool connection_waiting(const TcpListener& listener) {
    pollfd waiting{listener.socket.get(), POLLIN, 0};
    return ::poll(&waiting, 1, kBoardTickMs) > 0 && (waiting.revents & POLLIN) != 0;
}

// The offer loop, until one receiver has the payload or the send ends
// (`Cancelled` once the user leaves it). Connections are accepted while
// earlier ones are still in their handshake.
Result<void> serve_offers(const OfferWorkerInput& input) {
    const auto hash = hash_in_background(input.payload);
    auto board = std::make_shared<HandshakeBoard>(input.pin);
    struct CloseAtEnd {
        HandshakeBoard& board;
        ~CloseAtEnd() { close_board(board); }
    } close_at_end{*board};
    WifiEvents& events = *input.events;
    int failed_connections = 0;
    for (;;) {
        if (input.cancel->load()) return fail(CoreError::cancelled());
        auto seen = look_at_board(*board);
        if (!seen) return fail(seen.error());
        if (*seen) {
            const Result<Digest>& digest = hash.get();
            if (!digest) return fail(digest.error());
            // Failures after the PIN was proved keep their own limits.
            const auto served =
                offer(**seen, *input.payload, *digest,
                      [&events](std::uint64_t done, std::uint64_t total) { events.progress(done, total); });
            if (served) return {};
            if (!is_io(served.error()) || ++failed_connections >= kMaxOfferFailures) return served;
            continue;
        }
        if (!board_has_room(*board)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kBoardTickMs));
            continue;
        }
        if (!connection_waiting(input.listener)) continue;
        auto accepted = accept_connection(input.listener, *input.cancel);
        if (!accepted) return fail(accepted.error());
        if (!is_local_address(accepted->peer.ip)) continue;  // dropped without a word
        if (auto pin = check_pin(input.pin); !pin) return pin;
        if (input.payload->size() == 0) return fail(CoreError::fast("empty pack"));
        if (const auto peer = peer_address(accepted->stream); peer && !is_local_address(peer->ip)) {
            return fail(CoreError::bind_address_not_allowed(to_text(*peer)));
        }
        start_handshake(board, std::move(accepted->stream), input.handshake_deadline);
    }
}

// Reports the payload's first bytes once, from the spool file, after the first chunk.
void tell_first_bytes(WifiEvents& events, const std::optional<FetchProgress>& kept, bool& told) {
    if (told || !kept || kept->offset == 0) return;
    told = true;
    Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(kept->offset, kHeadBytes)));
    if (kept->file.read_at(0, head)) events.first_bytes(head);
}

Result<SpoolFile> fetch_once(const FetchWorkerInput& input, std::optional<FetchProgress>& kept, bool& head_told) {
    auto stream = connect_to(input.peer, kConnectTimeout);
    if (!stream) return fail(stream.error());
    if (auto prepared = prepare(*stream); !prepared) return fail(prepared.error());
    auto session = handshake(std::move(*stream), input.pin, FastRole::Fetch);
    if (!session) return fail(session.error());
    WifiEvents& events = *input.events;
    const std::filesystem::path spool = input.spool_folder.empty() ? default_spool_folder() : input.spool_folder;
    return fetch(
        *session, kept,
        [&](std::uint64_t done, std::uint64_t total) {
            tell_first_bytes(events, kept, head_told);
            events.progress(done, total);
        },
        spool, input.cancel.get());
}

// The fetch loop: retries broken connections only once an offer has been seen.
Result<SpoolFile> fetch_with_resume(const FetchWorkerInput& input) {
    if (auto pin = check_pin(input.pin); !pin) return fail(pin.error());
    if (auto checked = check_address(input.peer); !checked) return fail(checked.error());
    const auto stopped = [&input] { return input.cancel && input.cancel->load(); };
    std::optional<FetchProgress> kept;
    bool head_told = false;
    for (int attempt = 0;; ++attempt) {
        if (stopped()) return fail(CoreError::cancelled());
        auto payload = fetch_once(input, kept, head_told);
        if (payload) return std::move(*payload);
        if (!is_io(payload.error()) || !kept || attempt >= kMaxFetchRetries) return payload;
        std::this_thread::sleep_for(input.retry_step * (attempt + 1));
    }
}

}  // namespace

void run_offer_worker(OfferWorkerInput input) {
    auto outcome = serve_offers(input);
    wipe_text(input.pin);
    (void)input.listener.socket.close();  // a listener has nothing left to flush
    input.events->sent(std::move(outcome));
}

void run_fetch_worker(FetchWorkerInput input) {
    auto outcome = fetch_with_resume(input);
    wipe_text(input.pin);
    input.events->received(std::move(outcome));
}

Result<void> start_offer_worker(OfferWorkerInput input) {
    auto shared = std::make_shared<OfferWorkerInput>(std::move(input));
    spawn_named_thread("glint-wifi-send", [shared] { run_offer_worker(std::move(*shared)); });
    return {};
}

Result<void> start_fetch_worker(FetchWorkerInput input) {
    auto shared = std::make_shared<FetchWorkerInput>(std::move(input));
    spawn_named_thread("glint-wifi-recv", [shared] { run_fetch_worker(std::move(*shared)); });
    return {};
}

}  // namespace glint::wifi
