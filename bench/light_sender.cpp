// Creating a light sender, which the window's thread does when codes start,
// and how long the first repair frame waits for its block's solve.
#include <benchmark/benchmark.h>

#include <random>

#include "glint/codes/light_sender.hpp"

#include <fmt/core.h>

namespace {

using namespace glint;

Bytes random_payload(std::size_t size) {
    std::mt19937_64 random(2);
    Bytes payload(size);
    for (auto& byte : payload) byte = static_cast<std::uint8_t>(random());
    return payload;
}

// Version 10 gives T = 256, version 25 gives T = 1256.
void sender_create(benchmark::State& state) {
    Bytes payload = random_payload(static_cast<std::size_t>(state.range(0)) << 20);
    codes::LightParams params{10, static_cast<std::uint8_t>(state.range(1)), 2, 2, qr::kEccL};
    for (auto _ : state) {
        auto sender = codes::LightSender::create(payload, params, codes::kScreenHeaderInterval);
        benchmark::DoNotOptimize(sender);
    }
    auto sender = codes::LightSender::create(payload, params, codes::kScreenHeaderInterval);
    state.SetLabel(fmt::format("{} MiB, T = {}", state.range(0), sender->symbol_size()));
}

// A repair frame asked for right after creation: waits for (or does) the
// solve of its block.
void first_repair_frame(benchmark::State& state) {
    Bytes payload = random_payload(static_cast<std::size_t>(state.range(0)) << 20);
    codes::LightParams params{10, static_cast<std::uint8_t>(state.range(1)), 2, 2, qr::kEccL};
    for (auto _ : state) {
        state.PauseTiming();
        auto sender = codes::LightSender::create(payload, params, codes::kScreenHeaderInterval);
        state.ResumeTiming();
        auto packets = sender->frame_packets(sender->first_pass_frames() + 1);
        benchmark::DoNotOptimize(packets);
    }
}

BENCHMARK(sender_create)->Args({1, 10})->Args({1, 25})->Args({32, 10})->Args({32, 25})->Unit(benchmark::kMillisecond);
BENCHMARK(first_repair_frame)->Args({1, 25})->Args({32, 25})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
