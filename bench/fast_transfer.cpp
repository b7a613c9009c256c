// Wi-Fi transfer speed over loopback: 1 GiB from an offer worker to a fetch
// worker, beside a plain TCP copy of the same bytes, plus the handshake time.
// The real path: the offer worker reads each chunk from a file (as `glint send`
// serves a pack) or from memory, seals and sends it; the fetch worker opens,
// hashes and writes each chunk into a spool file in $TMPDIR (or /tmp). Five
// rounds, then the median of each; the size and the rounds can be given.
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "glint/base/hash.hpp"
#include "glint/base/spool_file.hpp"
#include "glint/wifi/handshake.hpp"
#include "glint/wifi/payload_buffer.hpp"
#include "glint/wifi/payload_source.hpp"
#include "glint/wifi/tcp.hpp"
#include "glint/wifi/wifi_workers.hpp"

namespace {

using namespace glint;
using Clock = std::chrono::steady_clock;

// 1 GiB unless the first argument gives another size in GiB.
std::size_t payload_size = std::size_t{1} << 30;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double megabytes_per_second(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / 1e6 / seconds; }

wifi::SocketAddress loopback() { return {wifi::IpAddress::v4(127, 0, 0, 1), 0}; }

std::shared_ptr<Bytes> make_payload() {
    auto payload = std::make_shared<Bytes>(payload_size);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i + 8 <= payload->size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(payload->data() + i, &x, 8);
    }
    return payload;
}

std::pair<wifi::TcpStream, wifi::TcpStream> connected_pair() {
    auto listener = wifi::listen_on(loopback());
    auto client = wifi::connect_to(*wifi::local_address(*listener), std::chrono::seconds(5));
    std::atomic<bool> cancel{false};
    auto accepted = wifi::accept_connection(*listener, cancel);
    return {std::move(*client), std::move(accepted->stream)};
}

// The same bytes through one TCP connection with 1 MiB writes and no protocol.
double plain_tcp_seconds(const Bytes& payload, wifi::PayloadBuffer& sink) {
    auto [writer, reader] = connected_pair();
    const auto start = Clock::now();
    auto sending = std::async(std::launch::async, [&, writer = std::move(writer)]() mutable {
        for (std::size_t offset = 0; offset < payload.size(); offset += 1 << 20) {
            (void)wifi::write_all(
                writer, ByteView(payload).subspan(offset, std::min<std::size_t>(1 << 20, payload.size() - offset)));
        }
    });
    (void)wifi::read_exact(reader, std::span(sink.data(), sink.size()));
    sending.get();
    return seconds_since(start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double handshake_seconds() {
    auto [client, server] = connected_pair();
    const auto start = Clock::now();
    auto offer = std::async(std::launch::async, [server = std::move(server)]() mutable {
        return wifi::handshake(std::move(server), "1234", wifi::FastRole::Offer).has_value();
    });
    const bool fetched = wifi::handshake(std::move(client), "1234", wifi::FastRole::Fetch).has_value();
    const bool offered = offer.get();
    return fetched && offered ? seconds_since(start) : -1;
}

class Events : public wifi::WifiEvents {
public:
    void progress(std::uint64_t, std::uint64_t) override {}
    void sent(Result<void> outcome) override {
        std::lock_guard lock(mutex_);
        if (!outcome) sent_error_ = outcome.error().message();
        sent_done_ = true;
        changed_.notify_all();
    }
    void received(Result<SpoolFile> payload) override { received_ = std::move(payload); }
    void wait_sent() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sent_done_; });
    }
    std::optional<Result<SpoolFile>> received_;
    std::optional<std::string> sent_error_;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool sent_done_ = false;
};

// Offer worker to fetch worker. With `head_start`, the receiver connects only
// after that pause, as a person typing the PIN would; the sender hashes meanwhile.
double worker_transfer_seconds(const std::shared_ptr<const wifi::PayloadSource>& payload,
                               std::chrono::milliseconds head_start, const Digest& expected) {
    auto listener = wifi::listen_on(loopback());
    const wifi::SocketAddress address = *wifi::local_address(*listener);
    auto sender_events = std::make_shared<Events>();
    (void)wifi::start_offer_worker(
        {sender_events, "2468", payload, std::move(*listener), std::make_shared<std::atomic<bool>>(false)});
    std::this_thread::sleep_for(head_start);
    auto receiver_events = std::make_shared<Events>();
    const auto start = Clock::now();
    wifi::run_fetch_worker({receiver_events, "2468", address});
    const double seconds = seconds_since(start);
    sender_events->wait_sent();
    auto& received = *receiver_events->received_;
    if (!received || sender_events->sent_error_) {
        fmt::print("transfer failed: {}\n", received ? *sender_events->sent_error_ : received.error().message());
        return -1;
    }
    if (wifi::hash_source(**wifi::file_source(std::move(*received))) != expected)
        fmt::print("transfer corrupted the payload!\n");
    return seconds;
}

}  // namespace

// bench_fast_transfer [GIB [ROUNDS]]: the payload's size (1 GiB) and the rounds (5).
int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc > 1) payload_size = static_cast<std::size_t>(std::clamp(std::atoi(argv[1]), 1, 16)) << 30;
    const int rounds = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 20) : 5;
    fmt::print("payload: {} bytes ({} GiB), loopback 127.0.0.1, {} hardware threads\n", payload_size,
               payload_size >> 30, std::thread::hardware_concurrency());
    const auto payload = make_payload();

    auto start = Clock::now();
    const Digest expected = blake3(*payload);
    const double hash_seconds = seconds_since(start);
    fmt::print("blake3 of the payload:        {:7.3f} s  {:8.0f} MB/s\n", hash_seconds,
               megabytes_per_second(payload_size, hash_seconds));

    std::vector<double> handshakes;
    handshakes.reserve(21);
    for (int i = 0; i < 21; ++i) handshakes.push_back(handshake_seconds());
    fmt::print("handshake (median of 21):     {:7.3f} ms\n", median(handshakes) * 1e3);

    // The payload served from memory, and from a spool file as `glint send` serves a pack.
    const std::shared_ptr<const wifi::PayloadSource> from_memory = wifi::view_source(*payload);
    auto spool = SpoolFile::create(default_spool_folder());
    if (!spool || !spool->write_at(0, *payload)) {
        fmt::print("no spool file in {}\n", default_spool_folder().string());
        return 1;
    }
    const std::shared_ptr<const wifi::PayloadSource> from_file = *wifi::file_source(std::move(*spool));

    std::vector<double> tcp_rates, file_rates, memory_rates, cold_rates;
    const auto report = [](int round, const char* what, double seconds, std::vector<double>& rates) {
        rates.push_back(seconds > 0 ? megabytes_per_second(payload_size, seconds) : 0);
        fmt::print("round {} {:<44} {:7.3f} s  {:8.0f} MB/s\n", round, what, seconds, rates.back());
    };
    for (int round = 1; round <= rounds; ++round) {
        {
            // Received into the same kind of buffer as a fetch receives into.
            auto sink = wifi::PayloadBuffer::zeroed(payload_size);
            report(round, "plain TCP copy, memory to memory:", plain_tcp_seconds(*payload, *sink), tcp_rates);
        }
        report(round, "offer->fetch, file to spool file:",
               worker_transfer_seconds(from_file, std::chrono::milliseconds(1500), expected), file_rates);
        report(round, "offer->fetch, memory to spool file:",
               worker_transfer_seconds(from_memory, std::chrono::milliseconds(1500), expected), memory_rates);
        report(round, "offer->fetch at once (sender still hashing):",
               worker_transfer_seconds(from_memory, std::chrono::milliseconds(0), expected), cold_rates);
    }
    fmt::print(
        "median of {} rounds: plain TCP {:.0f} MB/s; offer->fetch file to spool file {:.0f} MB/s, "
        "memory to spool file {:.0f} MB/s, at once {:.0f} MB/s\n",
        rounds, median(tcp_rates), median(file_rates), median(memory_rates), median(cold_rates));
    return 0;
}
