// A whole transfer into the receiver: 32 MiB at the max profile's T = 1256,
// packets in random order with 20% lost. Prints the time from the first to
// the last push and the longest single push (the window's thread runs each).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include <time.h>

#include "glint/codes/light_receiver.hpp"
#include "glint/codes/light_sender.hpp"

namespace {

using namespace glint;
using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's processor time in ms: on a busy machine the wall clock also
// counts other programs' turns.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void run(std::size_t size, const codes::LightParams& params) {
    std::mt19937_64 random(3);
    Bytes payload(size);
    for (auto& byte : payload) byte = static_cast<std::uint8_t>(random());
    auto sender = *codes::LightSender::create(payload, params, codes::kScreenHeaderInterval);

    // Enough frames for the losses plus a margin, in random order.
    std::uint64_t frames = sender.first_pass_frames() * 13 / 10 + 8;
    std::vector<Bytes> packets;
    std::bernoulli_distribution lost(0.2);
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        for (Bytes& packet : sender.frame_packets(frame)) {
            if (!lost(random)) packets.push_back(std::move(packet));
        }
    }
    std::shuffle(packets.begin(), packets.end(), random);

    codes::LightReceiver receiver;
    Clock::duration longest{};
    double longest_cpu = 0;
    std::size_t pushed = 0;
    bool complete = false;
    auto start = Clock::now();
    double start_cpu = thread_cpu_ms();
    for (const Bytes& packet : packets) {
        auto before = Clock::now();
        double before_cpu = thread_cpu_ms();
        codes::PushOutcome outcome = receiver.push(packet);
        longest = std::max(longest, Clock::now() - before);
        longest_cpu = std::max(longest_cpu, thread_cpu_ms() - before_cpu);
        ++pushed;
        if (outcome.kind == codes::PushOutcome::Kind::Complete) {
            complete = *outcome.payload == payload;
            break;
        }
    }
    auto total = Clock::now() - start;
    double total_cpu = thread_cpu_ms() - start_cpu;
    std::printf(
        "receive %zu MiB at T = %u (v%u): %s after %zu of %zu packets; first to last push %.1f ms; "
        "longest push %.1f ms (processor time: %.1f ms and %.1f ms)\n",
        size >> 20, unsigned{sender.symbol_size()}, unsigned{params.version}, complete ? "complete" : "NOT complete",
        pushed, packets.size(), ms(total), ms(longest), total_cpu, longest_cpu);
}

}  // namespace

int main() {
    run(std::size_t{1} << 20, codes::LightParams{10, 25, 4, 3, qr::kEccL});
    run(std::size_t{32} << 20, codes::LightParams{10, 25, 4, 3, qr::kEccL});
    return 0;
}
