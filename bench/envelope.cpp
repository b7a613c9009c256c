// Sealing and opening time for a note-sized and a large pack. Key derivation
// (Argon2id, 32 MiB, 3 passes) dominates the small case.
#include <benchmark/benchmark.h>

#include "glint/lock/envelope.hpp"

namespace {

constexpr std::string_view kPassword = "bench password";

glint::Bytes pack_of(std::size_t n) {
    glint::Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    return b;
}

// Each iteration seals the whole pack from scratch, so every timed run pays for key derivation as
// well as encryption.
void BM_Lock(benchmark::State& state) {
    const glint::Bytes pack = pack_of(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto envelope = glint::lock::lock_payload(pack, kPassword);
        if (!envelope) state.SkipWithError("lock failed");
        benchmark::DoNotOptimize(envelope);
    }
    // The throughput is counted in plaintext pack bytes per iteration, not in envelope bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Unlock(benchmark::State& state) {
    // The envelope is sealed once, outside the timed loop, so only opening it is measured.
    const glint::Bytes envelope =
        glint::lock::lock_payload(pack_of(static_cast<std::size_t>(state.range(0))), kPassword).value();
    for (auto _ : state) {
        auto pack = glint::lock::unlock_payload(envelope, kPassword);
        if (!pack) state.SkipWithError("unlock failed");
        benchmark::DoNotOptimize(pack);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Both benchmarks run at a 9 KiB pack and a 32 MiB pack, and they report wall-clock time rather
// than the main thread's CPU time.
BENCHMARK(BM_Lock)->Arg(9 * 1024)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unlock)->Arg(9 * 1024)->Arg(32 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
