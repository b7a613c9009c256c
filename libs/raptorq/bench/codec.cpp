// Encode and decode throughput, in bytes of source data per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "raptorq/raptorq.hpp"

namespace {

using raptorq::Decoder;
using raptorq::Encoder;
using raptorq::Oti;

// Seeded with the size, so each size gets the same bytes on every run.
std::vector<std::uint8_t> random_object(std::size_t n) {
    std::mt19937_64 rng(n);
    std::vector<std::uint8_t> out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// F = K × T, so the block holds exactly K source symbols; K = 1000 and T = 1280 give F = 1280000.
Oti one_block(std::uint32_t k, std::uint16_t t) {
    Oti oti;
    oti.transfer_length = std::uint64_t{k} * t;
    oti.symbol_size = t;
    oti.source_blocks = 1;
    oti.sub_blocks = 1;
    oti.alignment = 8;
    return oti;
}

// Alignment 8, sub-symbol size 8 and 10485760 bytes of working memory; value() throws if make_oti
// refuses them.
Oti glint_oti(std::uint64_t f, std::uint16_t t) { return raptorq::make_oti(f, t, 8, 8, 10485760).value(); }

// Builds the block encoder from the data and makes one repair symbol.
void BM_Encode(benchmark::State& state) {
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const auto t = static_cast<std::uint16_t>(state.range(1));
    const Oti oti = one_block(k, t);
    const auto object = random_object(oti.transfer_length);
    for (auto _ : state) {
        // Construction is timed too; asking for ESI k, the first repair symbol, forces the block's
        // intermediate symbols.
        Encoder enc(object, oti);
        benchmark::DoNotOptimize(enc.symbol(0, k));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * oti.transfer_length));
}

struct Received {
    std::uint8_t sbn;
    std::uint32_t esi;
    std::vector<std::uint8_t> bytes;
};

// A fresh decoder fed the symbols until the object is complete.
void decode(benchmark::State& state, const Oti& oti, const std::vector<Received>& symbols) {
    // Serialised once, so each iteration times parsing and decoding only.
    const auto oti_bytes = oti.serialize();
    for (auto _ : state) {
        auto dec = Decoder::create(oti_bytes).value();
        for (const auto& s : symbols) {
            dec.add_symbol(s.sbn, s.esi, s.bytes);
            // Stops at completion, so spare symbols cost nothing.
            if (dec.is_complete()) break;
        }
        if (!dec.is_complete()) state.SkipWithError("did not decode");
        benchmark::DoNotOptimize(dec.take_object());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * oti.transfer_length));
}

// Symbols of every block: the source symbols kept with probability
// `keep_source`, then repair symbols enough to decode with a few spare.
std::vector<Received> receive(Encoder& enc, double keep_source, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<Received> out;
    for (std::size_t block = 0; block < enc.block_count(); ++block) {
        const auto b = static_cast<std::uint8_t>(block);  // 256 blocks would wrap an 8-bit counter
        const std::uint32_t k = enc.source_symbols(b);
        std::uint32_t have = 0;
        // With keep_source 0 the generator is not drawn at all.
        for (std::uint32_t e = 0; e < k; ++e)
            if (keep_source > 0 && u(rng) < keep_source) {
                out.push_back({b, e, enc.symbol(b, e)});
                ++have;
            }
        // Repair ESIs start at K and fill up to K + 4 symbols. Example: K = 100 with 90 sources
        // kept adds ESIs 100 to 113.
        for (std::uint32_t e = k; have < k + 4; ++e, ++have) out.push_back({b, e, enc.symbol(b, e)});
    }
    return out;
}

// Every source symbol lost: K + 4 repair symbols per block.
void BM_DecodeRepairOnly(benchmark::State& state) {
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const Oti oti = one_block(k, static_cast<std::uint16_t>(state.range(1)));
    const auto object = random_object(oti.transfer_length);
    Encoder enc(object, oti);
    decode(state, oti, receive(enc, 0, 1));
}

// About 90% of sources kept, the rest made up with repair symbols.
void BM_DecodeMostlySource(benchmark::State& state) {
    const auto k = static_cast<std::uint32_t>(state.range(0));
    const Oti oti = one_block(k, static_cast<std::uint16_t>(state.range(1)));
    const auto object = random_object(oti.transfer_length);
    Encoder enc(object, oti);
    decode(state, oti, receive(enc, 0.9, 2));
}

// 32 MiB: the whole object encoded (every block prepared) ...
void BM_Encode32MiB(benchmark::State& state) {
    // 32u << 20 is 33554432 bytes; Z and N from make_oti appear as counters.
    const Oti oti = glint_oti(32u << 20, static_cast<std::uint16_t>(state.range(0)));
    const auto object = random_object(oti.transfer_length);
    for (auto _ : state) {
        Encoder enc(object, oti);
        for (std::size_t block = 0; block < enc.block_count(); ++block) {
            const auto b = static_cast<std::uint8_t>(block);
            // ESI equal to K is the first repair symbol, which prepares every block.
            benchmark::DoNotOptimize(enc.symbol(b, enc.source_symbols(b)));
        }
    }
    state.counters["Z"] = oti.source_blocks;
    state.counters["N"] = oti.sub_blocks;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * oti.transfer_length));
}

// ... and decoded with 10% of the source symbols lost.
void BM_Decode32MiB(benchmark::State& state) {
    const Oti oti = glint_oti(32u << 20, static_cast<std::uint16_t>(state.range(0)));
    const auto object = random_object(oti.transfer_length);
    Encoder enc(object, oti);
    decode(state, oti, receive(enc, 0.9, 3));
}

// Two symbol sizes by five K values: ten runs per benchmark.
void sizes(benchmark::internal::Benchmark* b) {
    for (std::int64_t t : {1280, 256})
        for (std::int64_t k : {10, 100, 1000, 10000, 50000}) b->Args({k, t});
}

void apply_sizes(benchmark::internal::Benchmark* b) {
    sizes(b);
    // Each run gets at least 0.2 s of timing.
    b->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

}  // namespace

BENCHMARK(BM_Encode)->Apply(apply_sizes);
BENCHMARK(BM_DecodeRepairOnly)->Apply(apply_sizes);
BENCHMARK(BM_DecodeMostlySource)->Apply(apply_sizes);
// One iteration only, each 32 MiB run being long.
BENCHMARK(BM_Encode32MiB)->Arg(1256)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Decode32MiB)->Arg(1256)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
