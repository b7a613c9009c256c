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
// Handshakes served at once, in all and from one address. A peer that never
// finishes holds one until a newer connection pushes it out.
constexpr std::size_t kMaxHandshakes = 16;
constexpr std::size_t kMaxHandshakesPerAddress = 4;
// How often the offer loop looks at its handshakes and the cancel flag.
constexpr int kBoardTickMs = 50;
constexpr int kMaxFetchRetries = 4;
// Connections told "busy" at once; more are closed unanswered.
constexpr int kMaxBusyAnswers = 8;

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
        IpAddress peer;
        Clock::time_point deadline;
        bool spoken = false;  // the peer has sent its first bytes
        bool shut_out = false;  // pushed out or overdue: no longer holds a place
        bool finished = false;
    };

    explicit HandshakeBoard(std::string pin_text) : pin(std::move(pin_text)) {}
    ~HandshakeBoard() { wipe_text(pin); }

    std::mutex mutex;
    std::list<Pending> pending;
    std::optional<FastSession> ready;  // the first peer that proved the PIN
    int wrong_pins = 0;
    int claims_being_checked = 0;  // guesses reserved and not yet settled
    bool closed = false;  // the send has ended: later sessions are dropped
    std::string pin;
};

void shut_out(HandshakeBoard::Pending& entry) {
    // The handshake thread's blocked read ends at once.
    ::shutdown(entry.watch.get(), SHUT_RDWR);
    entry.shut_out = true;
}

// Reserves one guess before a claim is checked, so that handshakes running
// side by side never check more PINs than the send allows.
bool reserve_guess(HandshakeBoard& board) {
    std::lock_guard lock(board.mutex);
    if (board.closed || board.wrong_pins + board.claims_being_checked >= kMaxOfferFailures) return false;
    ++board.claims_being_checked;
    return true;
}

void run_handshake(const std::shared_ptr<HandshakeBoard>& board, std::list<HandshakeBoard::Pending>::iterator entry,
                   TcpStream stream) {
    Clock::time_point deadline;
    {
        std::lock_guard lock(board->mutex);
        deadline = entry->deadline;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (wait_for_data(stream, left)) {
        std::lock_guard lock(board->mutex);
        entry->spoken = true;
    }
    bool reserved = false;
    auto session = handshake(std::move(stream), board->pin, FastRole::Offer, [&] {
        reserved = reserve_guess(*board);
        return reserved;
    });
    std::lock_guard lock(board->mutex);
    entry->finished = true;
    if (reserved) --board->claims_being_checked;
    if (session) {
        if (!board->ready && !board->closed) board->ready = std::move(*session);
    } else if (session.error() == CoreError::wrong_pin()) {
        ++board->wrong_pins;
    }
}

// Makes room for a handshake from `peer` by shutting out the oldest one that
// still holds a place, from the same address when it has its share, and
// preferring peers that have not said anything yet.
void make_room(HandshakeBoard& board, const IpAddress& peer) {
    std::size_t in_all = 0;
    std::size_t from_peer = 0;
    for (const auto& entry : board.pending) {
        if (entry.shut_out || entry.finished) continue;
        ++in_all;
        if (entry.peer == peer) ++from_peer;
    }
    const bool per_address = from_peer >= kMaxHandshakesPerAddress;
    if (!per_address && in_all < kMaxHandshakes) return;
    HandshakeBoard::Pending* oldest = nullptr;
    HandshakeBoard::Pending* oldest_silent = nullptr;
    for (auto& entry : board.pending) {
        if (entry.shut_out || entry.finished || (per_address && entry.peer != peer)) continue;
        if (!oldest) oldest = &entry;
        if (!oldest_silent && !entry.spoken) oldest_silent = &entry;
    }
    if (oldest_silent) {
        shut_out(*oldest_silent);
    } else if (oldest) {
        shut_out(*oldest);
    }
}

// Hands a new connection to a handshake thread, first shutting out an older
// one when the board is full: a crowd of idle strangers then cannot keep the
// real receiver queued behind them.
void start_handshake(const std::shared_ptr<HandshakeBoard>& board, AcceptedConnection connection,
                     Clock::duration deadline) {
    TcpStream& stream = connection.stream;
    if (!prepare(stream)) return;
    Descriptor watch(::fcntl(stream.socket.get(), F_DUPFD_CLOEXEC, 0));
    if (!watch.valid()) return;
    std::list<HandshakeBoard::Pending>::iterator entry;
    {
        std::lock_guard lock(board->mutex);
        make_room(*board, connection.peer.ip);
        board->pending.push_back({std::move(watch), connection.peer.ip, Clock::now() + deadline});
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
        if (now >= it->deadline && !it->shut_out) shut_out(*it);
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
    for (auto& entry : board.pending) shut_out(entry);
}

// True once the listener has a connection waiting, after at most one tick.
bool connection_waiting(const TcpListener& listener) {
    pollfd waiting{listener.socket.get(), POLLIN, 0};
    return ::poll(&waiting, 1, kBoardTickMs) > 0 && (waiting.revents & POLLIN) != 0;
}

// While one receiver is served, connections from others are answered
// "busy" on threads of their own, so that a second receiver learns why
// instead of waiting on a connection nobody reads. Stops when dropped.
class BusyAnswers {
public:
    explicit BusyAnswers(const TcpListener& listener) : thread_([this, &listener] { run(listener); }) {}
    ~BusyAnswers() {
        stop_ = true;
        thread_.join();
    }
    BusyAnswers(const BusyAnswers&) = delete;
    BusyAnswers& operator=(const BusyAnswers&) = delete;

private:
    void run(const TcpListener& listener) {
        while (!stop_.load()) {
            if (!connection_waiting(listener)) continue;
            auto accepted = accept_connection(listener, stop_);
            if (!accepted) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kBoardTickMs));
                continue;
            }
            // Past the limit a connection is closed unanswered, as from a non-local peer.
            if (!is_local_address(accepted->peer.ip) || answering_->load() >= kMaxBusyAnswers) continue;
            if (!prepare(accepted->stream)) continue;
            ++*answering_;
            auto stream = std::make_shared<TcpStream>(std::move(accepted->stream));
            spawn_named_thread("glint-wifi-busy", [stream, answering = answering_] {
                (void)tell_busy(*stream);
                --*answering;
            });
        }
    }

    std::atomic<bool> stop_{false};
    std::shared_ptr<std::atomic<int>> answering_ = std::make_shared<std::atomic<int>>(0);
    std::thread thread_;
};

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
            const auto served = [&] {
                const BusyAnswers others(input.listener);
                return offer(**seen, *input.payload, *digest,
                             [&events](std::uint64_t done, std::uint64_t total) { events.progress(done, total); });
            }();
            if (served) return {};
            if (!is_io(served.error()) || ++failed_connections >= kMaxOfferFailures) return served;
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
        start_handshake(board, std::move(*accepted), input.handshake_deadline);
    }
}

// Reports the payload's first bytes once, from the spool file, after the first chunk.
void tell_first_bytes(WifiEvents& events, const std::optional<FetchProgress>& kept, bool& told) {
    if (told || !kept || kept->offset == 0) return;
    told = true;
    Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(kept->offset, kHeadBytes)));
    if (kept->file.read_at(0, head)) events.first_bytes(head);
}

// One connection's try. `handshake_broke` tells that the sender took the
// connection but it broke or timed out before the PIN was proved.
Result<SpoolFile> fetch_once(const FetchWorkerInput& input, std::optional<FetchProgress>& kept, bool& handshake_broke,
                             bool& head_told) {
    handshake_broke = false;
    auto stream = connect_to(input.peer, kConnectTimeout);
    if (!stream) return fail(stream.error());
    if (auto prepared = prepare(*stream); !prepared) return fail(prepared.error());
    auto session = handshake(std::move(*stream), input.pin, FastRole::Fetch);
    if (!session) {
        handshake_broke = is_io(session.error());
        return fail(session.error());
    }
    WifiEvents& events = *input.events;
    FetchOptions options{
        .spool_folder = input.spool_folder.empty() ? default_spool_folder() : input.spool_folder,
        .delivery_folder = input.delivery_folder,
        .cancel = input.cancel.get(),
        .resume = input.resume.get(),
        .resumed = [&events](std::uint64_t done, std::uint64_t total) { events.resuming(done, total); },
        .observe = input.observe};
    return fetch(
        *session, kept,
        [&](std::uint64_t done, std::uint64_t total) {
            tell_first_bytes(events, kept, head_told);
            events.progress(done, total);
        },
        options);
}

// The fetch loop. Broken connections are tried again: after an offer, to
// resume; before it, when the handshake broke or timed out (a busy sender may
// have pushed the connection out). A wrong PIN, a refused connection or a
// refused offer ends it at once.
Result<SpoolFile> fetch_with_resume(const FetchWorkerInput& input) {
    if (auto pin = check_pin(input.pin); !pin) return fail(pin.error());
    if (auto checked = check_address(input.peer); !checked) return fail(checked.error());
    const auto stopped = [&input] { return input.cancel && input.cancel->load(); };
    std::optional<FetchProgress> kept;
    bool head_told = false;
    for (int attempt = 0;; ++attempt) {
        if (stopped()) return fail(CoreError::cancelled());
        bool handshake_broke = false;
        auto payload = fetch_once(input, kept, handshake_broke, head_told);
        if (payload) return std::move(*payload);
        if (!is_io(payload.error()) || !(kept || handshake_broke)) return payload;
        if (attempt >= kMaxFetchRetries) {
            // Said as how far it got: the sender went away mid-way.
            if (kept && payload.error().category() == ErrorCategory::UnreachablePeer) {
                return fail(CoreError::sender_stopped(kept->offset, kept->total));
            }
            return payload;
        }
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
