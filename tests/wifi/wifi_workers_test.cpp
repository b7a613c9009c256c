/*
 * Runs the offer and fetch workers over loopback TCP and checks what each reports through its
 * events. A test starts a sender with start_sender, which listens, notes the bound address and
 * hands the listener to the offer worker. It then runs one or more receivers through receive_from,
 * which runs a fetch worker and returns its recorded events. Helper classes play misbehaving
 * peers: a connection that trickles bytes, a crowd of idle connections, a proxy that cuts
 * connections partway, and a receiver that stops reading. The tests cover PIN checks and their
 * limit, strangers and slow peers, disk-space refusal, cancel, a busy sender and resuming after
 * broken connections.
 */
#include "glint/wifi/wifi_workers.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

#include "glint/base/hash.hpp"
#include "glint/wifi/handshake.hpp"
#include "loopback.hpp"
#include "support/print_error.hpp"
#include "support/random_bytes.hpp"
#include "support/small_tmpfs.hpp"

namespace glint::wifi {
namespace {

using namespace std::chrono_literals;
using test::loopback_v4;

// Collects a worker's events and lets the test wait for its end.
class RecordedEvents : public WifiEvents {
public:
    // Keeps only the latest report and a count of reports.
    void progress(std::uint64_t done, std::uint64_t total) override {
        std::lock_guard lock(mutex_);
        last_progress_ = {done, total};
        ++progress_count_;
    }
    // sent and received each end a run: they set ended_ under the lock and wake any wait_for_end.
    void sent(Result<void> outcome) override {
        std::lock_guard lock(mutex_);
        sent_ = std::move(outcome);
        ended_ = true;
        changed_.notify_all();
    }
    void received(Result<SpoolFile> payload) override {
        std::lock_guard lock(mutex_);
        received_ = std::move(payload);
        ended_ = true;
        changed_.notify_all();
    }

    // Waits for the end; false if it does not come in time.
    bool wait_for_end(std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wakeups and returns true at once if the end came
        // before the wait began.
        return changed_.wait_for(lock, limit, [&] { return ended_; });
    }
    const Result<void>& sent_outcome() const { return sent_; }
    // Dereferences the optional, so it may only be called after received has run.
    Result<SpoolFile>& received_outcome() { return *received_; }
    int progress_count() const { return progress_count_; }
    std::pair<std::uint64_t, std::uint64_t> last_progress() const { return last_progress_; }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
    Result<void> sent_;
    // Empty until received is called.
    std::optional<Result<SpoolFile>> received_;
    int progress_count_ = 0;
    std::pair<std::uint64_t, std::uint64_t> last_progress_;
};

// The size doubles as the seed.
Bytes payload_of(std::size_t size) { return random_bytes(size, static_cast<unsigned>(size)); }

// A running offer worker on 127.0.0.1.
struct Sender {
    // Shared with the worker, which reports into events and reads cancel from its own thread.
    std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    SocketAddress address;
};

// Listens on a free loopback port and starts the offer worker with the payload and PIN;
// handshake_deadline bounds a handshake, as OneDeadlineBoundsTheWholeHandshake checks.
Sender start_sender(const Bytes& payload, const std::string& pin, std::chrono::milliseconds handshake_deadline = 15s) {
    Sender sender;
    auto listener = listen_on(loopback_v4());
    EXPECT_TRUE(listener);
    // Read now, because the listener is moved into the worker next.
    sender.address = *local_address(*listener);
    EXPECT_TRUE(start_offer_worker(
        {sender.events, pin, bytes_source(payload), std::move(*listener), sender.cancel, handshake_deadline}));
    return sender;
}

// Tests read the outcome right after this returns, relying on run_fetch_worker having reported by
// then; 10ms is the retry step between attempts.
std::shared_ptr<RecordedEvents> receive_from(const SocketAddress& peer, const std::string& pin) {
    auto events = std::make_shared<RecordedEvents>();
    run_fetch_worker({events, pin, peer, 10ms});
    return events;
}

// True only if the file reads back and matches the payload byte for byte.
bool holds(const SpoolFile& file, const Bytes& payload) {
    const auto bytes = file.read_all(std::numeric_limits<std::uint64_t>::max());
    return bytes && *bytes == payload;
}

TEST(WifiWorkers, OfferAndFetchDeliverThePayload) {
    const Bytes payload = payload_of(2'500'000);
    Sender sender = start_sender(payload, "2468");
    auto receiver = receive_from(sender.address, "2468");
    ASSERT_TRUE(receiver->received_outcome()) << receiver->received_outcome().error().message();
    EXPECT_TRUE(holds(*receiver->received_outcome(), payload));
    // 2'500'000 bytes make three chunks of at most 1'048'576, one progress report each.
    EXPECT_EQ(receiver->progress_count(), 3);
    EXPECT_EQ(receiver->last_progress().first, 2500000u);
    EXPECT_EQ(receiver->last_progress().second, 2500000u);
    // The sender's worker runs on its own thread, so its end must be awaited.
    ASSERT_TRUE(sender.events->wait_for_end());
    EXPECT_TRUE(sender.events->sent_outcome()) << sender.events->sent_outcome().error().message();
    EXPECT_EQ(sender.events->last_progress().first, 2'500'000u);
}

TEST(WifiWorkers, FiveWrongPinsEndTheSend) {
    const Bytes payload = payload_of(1000);
    Sender sender = start_sender(payload, "1357");
    // Each wrong PIN is a separate fetch that fails on its own; the fifth also ends the send.
    for (int i = 0; i < 5; ++i) {
        auto receiver = receive_from(sender.address, "0000");
        ASSERT_FALSE(receiver->received_outcome());
        EXPECT_EQ(receiver->received_outcome().error(), CoreError::wrong_pin());
    }
    ASSERT_TRUE(sender.events->wait_for_end());
    ASSERT_FALSE(sender.events->sent_outcome());
    EXPECT_EQ(sender.events->sent_outcome().error(), CoreError::too_many_wrong_pins());
}

TEST(WifiWorkers, FourWrongPinsThenTheRightOneSucceeds) {
    const Bytes payload = payload_of(1000);
    Sender sender = start_sender(payload, "1357");
    // Four failures stay under the limit, so the send is still open for the right PIN.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(receive_from(sender.address, "7531")->received_outcome());
    auto receiver = receive_from(sender.address, "1357");
    ASSERT_TRUE(receiver->received_outcome()) << receiver->received_outcome().error().message();
    EXPECT_TRUE(holds(*receiver->received_outcome(), payload));
    ASSERT_TRUE(sender.events->wait_for_end());
    EXPECT_TRUE(sender.events->sent_outcome()) << sender.events->sent_outcome().error().message();
}

// Strangers that never prove the PIN: each closes only its own connection,
// and the right receiver still gets the payload afterwards.
TEST(WifiWorkers, StrangersBeforeThePinLeaveTheSendOpen) {
    // Each stranger uses its own connection and fails the test if it cannot connect.
    const auto connect = [](const SocketAddress& to) {
        auto stream = connect_to(to, 2s);
        EXPECT_TRUE(stream);
        return std::move(*stream);
    };
    // Writes the text, then reads until the sender closes, so the real receiver comes only after
    // the sender has dropped the stranger.
    const auto send_and_wait_for_close = [&](const SocketAddress& to, std::string_view text) {
        TcpStream stream = connect(to);
        (void)write_all(stream, as_bytes(text));
        std::uint8_t sink[256];
        while (::recv(stream.socket.get(), sink, sizeof sink, 0) > 0) {}
    };
    struct Case {
        std::string name;
        std::function<void(const SocketAddress&)> stranger;
    };
    const std::vector<Case> cases = {
        {"junk bytes", [&](const SocketAddress& to) { send_and_wait_for_close(to, "123456789"); }},
        {"HTTP probe",
         [&](const SocketAddress& to) { send_and_wait_for_close(to, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"); }},
        {"connect and reset five times",
         [&](const SocketAddress& to) {
             // A linger of {1, 0} makes each close reset the connection instead of ending it
             // normally.
             for (int i = 0; i < 5; ++i) {
                 TcpStream stream = connect(to);
                 const linger reset{1, 0};
                 ::setsockopt(stream.socket.get(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
             }
         }},
        {"a too large frame",
         [&](const SocketAddress& to) { send_and_wait_for_close(to, std::string("GPFT\x02\xff\xff\xff\xff", 9)); }},
    };
    const Bytes payload = payload_of(5000);
    // A new sender per case, since a successful receive ends its send.
    for (const Case& c : cases) {
        Sender sender = start_sender(payload, "8642");
        c.stranger(sender.address);
        auto receiver = receive_from(sender.address, "8642");
        ASSERT_TRUE(receiver->received_outcome()) << c.name << ": " << receiver->received_outcome().error().message();
        EXPECT_TRUE(holds(*receiver->received_outcome(), payload)) << c.name;
        ASSERT_TRUE(sender.events->wait_for_end()) << c.name;
        EXPECT_TRUE(sender.events->sent_outcome()) << c.name << ": " << sender.events->sent_outcome().error().message();
    }
}

// Sends the start of a handshake frame one byte at a time until the sender
// closes the connection or the test stops it; true if the sender closed it.
class Trickler {
public:
    // The stream is moved into the thread, which owns it from then on.
    Trickler(const SocketAddress& to, std::chrono::milliseconds step) {
        auto stream = connect_to(to, 2s);
        EXPECT_TRUE(stream);
        thread_ = std::thread([this, step, stream = std::move(*stream)]() mutable {
            const std::string head = "GPFT";
            // Cycles through the four bytes of head until stopped.
            for (std::size_t i = 0; !stop_; ++i) {
                const std::uint8_t byte = static_cast<std::uint8_t>(head[i % head.size()]);
                // MSG_NOSIGNAL turns a write to a closed connection into an error instead of
                // SIGPIPE; a failed send ends the loop without marking shut_out_.
                if (::send(stream.socket.get(), &byte, 1, MSG_NOSIGNAL) != 1) break;
                pollfd closed{stream.socket.get(), POLLIN, 0};
                // Waits up to one step for the sender; a readable socket whose recv gives zero or
                // an error means the sender closed it.
                if (::poll(&closed, 1, static_cast<int>(step.count())) > 0) {
                    std::uint8_t sink;
                    if (::recv(stream.socket.get(), &sink, 1, 0) <= 0) {
                        shut_out_ = true;
                        break;
                    }
                }
            }
        });
    }
    ~Trickler() {
        // The thread sees stop_ only between bytes, so destruction can take up to one step.
        stop_ = true;
        thread_.join();
    }
    bool shut_out() const { return shut_out_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> shut_out_{false};
    std::thread thread_;
};

TEST(WifiWorkers, ATricklingPeerDoesNotKeepTheReceiverOut) {
    const Bytes payload = payload_of(5000);
    Sender sender = start_sender(payload, "9753");
    // One byte per second keeps the trickler's handshake unfinished while the receiver connects.
    Trickler trickler(sender.address, 1s);
    // Lets the trickler connect first.
    std::this_thread::sleep_for(100ms);
    auto receiver = receive_from(sender.address, "9753");
    ASSERT_TRUE(receiver->received_outcome()) << receiver->received_outcome().error().message();
    EXPECT_TRUE(holds(*receiver->received_outcome(), payload));
    ASSERT_TRUE(sender.events->wait_for_end());
    EXPECT_TRUE(sender.events->sent_outcome()) << sender.events->sent_outcome().error().message();
}

TEST(WifiWorkers, OneDeadlineBoundsTheWholeHandshake) {
    // A 300ms deadline for the handshake.
    Sender sender = start_sender(payload_of(10), "1111", 300ms);
    // Each byte comes well within any per-read timeout.
    Trickler trickler(sender.address, 50ms);
    // Waits up to 100 × 50ms = 5s for the sender to close the trickling connection.
    for (int i = 0; i < 100 && !trickler.shut_out(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(trickler.shut_out());
    // No receiver ever comes, so cancel ends the send.
    sender.cancel->store(true);
    ASSERT_TRUE(sender.events->wait_for_end());
}

// Keeps `count` connections open to the sender without saying a word, and
// opens a new one whenever the sender closes one.
class IdleCrowd {
public:
    IdleCrowd(const SocketAddress& to, std::size_t count) {
        // The thread owns the connections, which close when it exits.
        thread_ = std::thread([this, to, count] {
            std::vector<TcpStream> crowd;
            while (!stop_) {
                // Refills the crowd; a failed connect is simply tried again.
                while (crowd.size() < count && !stop_) {
                    auto stream = connect_to(to, 200ms);
                    if (stream) crowd.push_back(std::move(*stream));
                }
                std::vector<pollfd> ends;
                ends.reserve(crowd.size());
                for (const auto& stream : crowd) ends.push_back({stream.socket.get(), POLLIN, 0});
                // A 20ms poll lets the loop check stop_ and refill often; with nothing readable
                // the crowd stays as it is.
                if (::poll(ends.data(), ends.size(), 20) <= 0) continue;
                std::vector<TcpStream> still_open;
                for (std::size_t i = 0; i < crowd.size(); ++i) {
                    std::uint8_t sink[64];
                    // A connection is kept if it had no event or still yields data; one that is
                    // readable but gives nothing or an error was closed by the sender and is
                    // counted and replaced next round.
                    if (ends[i].revents == 0 || ::recv(crowd[i].socket.get(), sink, sizeof sink, MSG_DONTWAIT) > 0) {
                        still_open.push_back(std::move(crowd[i]));
                    } else {
                        ++reopened_;
                    }
                }
                crowd = std::move(still_open);
            }
        });
    }
    ~IdleCrowd() {
        stop_ = true;
        thread_.join();
    }
    int reopened() const { return reopened_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> reopened_{0};
    std::thread thread_;
};

TEST(WifiWorkers, IdleConnectionsFromOneHostDoNotKeepTheReceiverOut) {
    const Bytes payload = payload_of(5000);
    Sender sender = start_sender(payload, "3579");
    // Sixteen silent connections from the same host.
    IdleCrowd crowd(sender.address, 16);
    // Lets the crowd fill before the real receiver connects.
    std::this_thread::sleep_for(200ms);
    auto receiver = receive_from(sender.address, "3579");
    ASSERT_TRUE(receiver->received_outcome()) << receiver->received_outcome().error().message();
    EXPECT_TRUE(holds(*receiver->received_outcome(), payload));
    ASSERT_TRUE(sender.events->wait_for_end());
    EXPECT_TRUE(sender.events->sent_outcome()) << sender.events->sent_outcome().error().message();
}

// Wrong PINs arriving all at once: handshakes run side by side, yet no more
// claims are checked than the send allows. Each checked claim answers its
// receiver "wrong PIN"; the rest are cut off unchecked.
TEST(WifiWorkers, WrongPinsAtOnceAreCheckedAtMostFiveTimes) {
    // Three rounds, because the way the handshakes interleave differs from run to run.
    for (int round = 0; round < 3; ++round) {
        Sender sender = start_sender(payload_of(100), "1357");
        // Twelve receivers, more than the failures the send allows.
        std::vector<std::shared_ptr<RecordedEvents>> receivers(12);
        std::vector<std::thread> threads;
        threads.reserve(receivers.size());
        for (auto& receiver : receivers) {
            // Each thread writes only its own slot in receivers.
            threads.emplace_back([&receiver, &sender] { receiver = receive_from(sender.address, "0000"); });
        }
        for (auto& thread : threads) thread.join();
        int told_wrong = 0;
        for (auto& receiver : receivers) {
            ASSERT_FALSE(receiver->received_outcome());
            // Receivers cut off unchecked fail with another error and are not counted.
            if (receiver->received_outcome().error() == CoreError::wrong_pin()) ++told_wrong;
        }
        EXPECT_LE(told_wrong, kMaxOfferFailures) << "round " << round;
        ASSERT_TRUE(sender.events->wait_for_end());
        ASSERT_FALSE(sender.events->sent_outcome());
        EXPECT_EQ(sender.events->sent_outcome().error(), CoreError::too_many_wrong_pins());
    }
}

// A receive that will be delivered beside its spool file asks for room for
// the payload twice before the sender sends a byte, so that the sender never
// believes delivered what the receiver cannot keep.
TEST(WifiWorkers, AReceiveWithoutRoomToDeliverEndsBeforeTheTransfer) {
    // A 64 MiB disk holds 67'108'864 bytes: room for 40'000'000 once, but not for 80'000'000.
    SmallTmpfs disk(64 << 20);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
    const Bytes payload = payload_of(40'000'000);
    Sender sender = start_sender(payload, "2580");
    auto receiver = std::make_shared<RecordedEvents>();
    // With spool and delivery on one disk, room is asked for the payload twice.
    run_fetch_worker({.events = receiver,
                      .pin = "2580",
                      .peer = sender.address,
                      .retry_step = 10ms,
                      .spool_folder = disk.path(),
                      .delivery_folder = disk.path()});
    ASSERT_FALSE(receiver->received_outcome());
    EXPECT_EQ(receiver->received_outcome().error().message(),
              fmt::format("io: not enough free space for 80000000 bytes ({} bytes free)", disk.free_bytes()));
    // No progress means no chunk arrived.
    EXPECT_EQ(receiver->progress_count(), 0);
    // The sender never sent, so cancel ends it and it reports failure.
    sender.cancel->store(true);
    ASSERT_TRUE(sender.events->wait_for_end());
    EXPECT_FALSE(sender.events->sent_outcome());
}

TEST(WifiWorkers, LeavingAWaitingSendEndsItAsCancelled) {
    Sender sender = start_sender(payload_of(10), "1111");
    // Gives the worker time to start waiting for a connection.
    std::this_thread::sleep_for(20ms);
    const auto left = std::chrono::steady_clock::now();
    sender.cancel->store(true);
    ASSERT_TRUE(sender.events->wait_for_end(5s));
    const auto took = std::chrono::steady_clock::now() - left;
    ASSERT_FALSE(sender.events->sent_outcome());
    EXPECT_EQ(sender.events->sent_outcome().error().kind(), CoreError::Kind::Cancelled);
    // Noticed at the next look at the flag, not at some later timeout.
    EXPECT_LT(took, 1s);
}

TEST(WifiWorkers, AnEmptyPayloadEndsTheSendAtTheFirstConnection) {
    Sender sender = start_sender({}, "1111");
    auto receiver = receive_from(sender.address, "1111");
    ASSERT_FALSE(receiver->received_outcome());
    // The receiver fails with an Io error, since the sender ends the send at this first
    // connection.
    EXPECT_EQ(receiver->received_outcome().error().kind(), CoreError::Kind::Io);
    ASSERT_TRUE(sender.events->wait_for_end());
    ASSERT_FALSE(sender.events->sent_outcome());
    EXPECT_EQ(sender.events->sent_outcome().error(), CoreError::fast("empty pack"));
}

TEST(WifiWorkers, FetchEndsAtOnceWithoutAnOffer) {
    // A port with no listener: refused at the first attempt, no retries.
    SocketAddress closed = loopback_v4();
    {
        // Binding and then dropping a listener gives a loopback port with nothing listening on it.
        auto listener = listen_on(loopback_v4());
        closed = *local_address(*listener);
    }
    struct Case {
        SocketAddress peer;
        const char* pin;
        std::string message;
    };
    // A refused connection, a PIN that is not four digits and a non-loopback address, each of
    // which must end the fetch without retrying.
    const Case cases[] = {
        {closed, "1234", "io: Connection refused"},
        {closed, "12a4", "fast: pin must be 4 digits"},
        {{IpAddress::v4(8, 8, 8, 8), 80}, "1234", "bind address not allowed: 8.8.8.8:80"},
    };
    for (const Case& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        auto receiver = receive_from(c.peer, c.pin);
        ASSERT_FALSE(receiver->received_outcome());
        EXPECT_EQ(receiver->received_outcome().error().message(), c.message);
        // Finishing well under five seconds shows the fetch did not keep retrying.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
}

// Forwards connections to `target`, cutting each of the first `cuts` after a
// random number of bytes from the sender: past the offer, and soon enough
// that every cut lands before the payload is complete.
class CuttingProxy {
public:
    // Listens on its own loopback port; the seed makes the cut points repeat from run to run.
    CuttingProxy(SocketAddress target, int cuts, unsigned seed) : target_(target), cuts_left_(cuts), random_(seed) {
        auto listener = listen_on(loopback_v4());
        address_ = *local_address(*listener);
        // The listener moves into the thread that serves it.
        thread_ = std::thread([this, listener = std::move(*listener)]() mutable { serve(listener); });
    }
    ~CuttingProxy() {
        stop_ = true;
        thread_.join();
    }
    const SocketAddress& address() const { return address_; }
    int cuts_made() const { return cuts_made_; }

private:
    void serve(TcpListener& listener) {
        while (!stop_) {
            auto client = accept_connection(listener, stop_);
            if (!client) return;
            auto server = connect_to(target_, 2s);
            if (!server) return;
            std::optional<std::size_t> cut_after;
            // Only the first `cuts` connections are cut, each at 200 to 600 × 1024 sender bytes;
            // later ones pass through whole.
            if (cuts_left_ > 0) {
                --cuts_left_;
                // The handshake and the offer take about 150 bytes.
                cut_after = std::uniform_int_distribution<std::size_t>(200, 600 * 1024)(random_);
            }
            // Counts a connection only if pump cut it, not if an end closed by itself.
            if (pump(client->stream, *server, cut_after)) ++cuts_made_;
        }
    }

    // Copies both ways until one end closes; true if it cut the connection.
    bool pump(TcpStream& client, TcpStream& server, std::optional<std::size_t> cut_after) {
        // Counts only bytes from the sender, which is where cut points are measured.
        std::size_t from_server = 0;
        std::vector<std::uint8_t> buffer(64 * 1024);
        for (;;) {
            pollfd ends[2] = {{client.socket.get(), POLLIN, 0}, {server.socket.get(), POLLIN, 0}};
            // Runs until an end closes, so that a last receipt still gets through.
            if (::poll(ends, 2, 100) < 0) return false;
            for (int i = 0; i < 2; ++i) {
                // POLLHUP and POLLERR are handled too, so a closed end shows up as a recv of zero
                // or less.
                if (!(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                TcpStream& from = i == 0 ? client : server;
                TcpStream& to = i == 0 ? server : client;
                std::size_t want = buffer.size();
                // Never reads past the cut point, so the cut falls exactly at cut_after sender
                // bytes; with cut_after 200 and 150 already forwarded, at most 50 are read.
                if (i == 1 && cut_after) want = std::min(want, *cut_after - from_server);
                const ssize_t got = ::recv(from.socket.get(), buffer.data(), want, 0);
                // An end that closed by itself is not a cut.
                if (got <= 0) return false;
                if (!write_all(to, ByteView(buffer.data(), static_cast<std::size_t>(got)))) return false;
                if (i == 1) {
                    from_server += static_cast<std::size_t>(got);
                    // Both sockets are shut down, so sender and receiver each see the connection
                    // break.
                    if (cut_after && from_server >= *cut_after) {
                        ::shutdown(client.socket.get(), SHUT_RDWR);
                        ::shutdown(server.socket.get(), SHUT_RDWR);
                        return true;
                    }
                }
            }
        }
    }

    SocketAddress target_;
    SocketAddress address_;
    int cuts_left_;
    int cuts_made_ = 0;
    std::mt19937 random_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(WifiWorkers, BrokenConnectionsResumeAndThePayloadArrivesWhole) {
    // Four chunks, the last one 12345 bytes.
    const Bytes payload = payload_of(3 * 1'048'576 + 12345);
    const Digest expected = blake3(payload);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // Seeds 1 to 6 give 2, 3, 4, 1, 2 and 3 cuts. Each cut comes within 614'400 sender bytes
        // of a connection's start, so even four cuts pass at most 2'457'600 of the 3'158'073 bytes
        // and the payload is never complete at a cut.
        const int cuts = static_cast<int>(seed % 4) + 1;  // 1 to 4 breaks, all within the retries
        Sender sender = start_sender(payload, "4242");
        auto receiver = std::make_shared<RecordedEvents>();
        {
            // The proxy lives until the sender has ended.
            CuttingProxy proxy(sender.address, cuts, seed);
            run_fetch_worker({receiver, "4242", proxy.address(), 10ms});
            ASSERT_TRUE(sender.events->wait_for_end());
            EXPECT_EQ(proxy.cuts_made(), cuts) << "seed " << seed;
        }
        ASSERT_TRUE(receiver->received_outcome())
            << "seed " << seed << ": " << receiver->received_outcome().error().message();
        // Compares by digest rather than byte by byte.
        EXPECT_EQ(blake3(*receiver->received_outcome()->read_all(std::numeric_limits<std::uint64_t>::max())), expected)
            << "seed " << seed;
        EXPECT_TRUE(sender.events->sent_outcome()) << "seed " << seed;
    }
}

// A receiver that proves the PIN and asks for the payload, then reads nothing
// more: the sender stays busy writing to it.
FastSession stalled_receiver(const SocketAddress& sender, const std::string& pin) {
    auto stream = connect_to(sender, 2s);
    EXPECT_TRUE(stream);
    EXPECT_TRUE(prepare(*stream));
    // The handshake proves the PIN as the fetch side.
    auto session = handshake(std::move(*stream), pin, FastRole::Fetch);
    EXPECT_TRUE(session);
    EXPECT_TRUE(receive_message(*session));  // the offer
    // A resume from offset zero, built by hand: type 5 and eight zero bytes.
    const Bytes from_the_start = {5, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(send_message(*session, from_the_start));
    // Returned without reading further, so the sender blocks once the connection buffers fill.
    return std::move(*session);
}

TEST(WifiWorkers, ASecondReceiverIsToldTheSenderIsBusy) {
    // Far more than the connection buffers hold, so that the sender is still writing.
    const Bytes payload = payload_of(48 << 20);
    Sender sender = start_sender(payload, "2468");
    FastSession first = stalled_receiver(sender.address, "2468");
    // A second receiver arrives while the sender is still writing to the first.
    auto second = receive_from(sender.address, "2468");
    ASSERT_FALSE(second->received_outcome());
    EXPECT_EQ(second->received_outcome().error().wifi_reason(), WifiReason::Busy)
        << second->received_outcome().error().message();
    // The first receiver gone, the send is open for another once it noticed.
    (void)first.socket.socket.close();
    // The sender may not yet have noticed the close, so Busy answers are retried every 20ms, up to
    // 100 times.
    auto third = receive_from(sender.address, "2468");
    for (int tries = 0; tries < 100 && !third->received_outcome() &&
                        third->received_outcome().error().wifi_reason() == WifiReason::Busy;
         ++tries) {
        std::this_thread::sleep_for(20ms);
        third = receive_from(sender.address, "2468");
    }
    ASSERT_TRUE(third->received_outcome()) << third->received_outcome().error().message();
    EXPECT_TRUE(holds(*third->received_outcome(), payload));
}

TEST(WifiWorkers, AReceiverWhoseSenderWentAwaySaysHowFarItGot) {
    const Bytes payload = payload_of(1 << 20);
    auto listener = listen_on(loopback_v4());
    ASSERT_TRUE(listener);
    const SocketAddress address = *local_address(*listener);
    // Serves the offer and a quarter of the payload, then goes, listener and all.
    std::thread sender([&] {
        std::atomic<bool> cancel{false};
        // The flag never changes, so the accept waits for the receiver.
        auto accepted = accept_connection(*listener, cancel);
        ASSERT_TRUE(accepted);
        auto session = handshake(std::move(accepted->stream), "1357", FastRole::Offer);
        ASSERT_TRUE(session);
        // The offer is built inline: type 4, the total as eight little-endian bytes, then the
        // digest.
        Bytes offer = {4};
        for (int i = 0; i < 8; ++i) offer.push_back(static_cast<std::uint8_t>(payload.size() >> (8 * i)));
        const Digest hash = blake3(payload);
        offer.insert(offer.end(), hash.begin(), hash.end());
        ASSERT_TRUE(send_message(*session, offer));
        // The receiver's resume request.
        ASSERT_TRUE(receive_message(*session));
        Bytes chunk = {6, 0, 0, 0, 0, 0, 0, 0, 0};
        // One chunk from offset zero with the first quarter: 262'144 of the 1'048'576 bytes.
        chunk.insert(chunk.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(payload.size() / 4));
        ASSERT_TRUE(send_message(*session, chunk));
        (void)listener->socket.close();
    });
    // The fetch worker tries to reconnect after the break; with the listener closed, it ends by
    // reporting what it held.
    auto receiver = receive_from(address, "1357");
    sender.join();
    ASSERT_FALSE(receiver->received_outcome());
    const CoreError& error = receiver->received_outcome().error();
    EXPECT_EQ(error.wifi_reason(), WifiReason::SenderStopped) << error.message();
    // length is the 262'144 bytes received, and limit below is the offered total.
    EXPECT_EQ(error.length(), payload.size() / 4);
    EXPECT_EQ(error.limit(), payload.size());
}

}  // namespace
}  // namespace glint::wifi
