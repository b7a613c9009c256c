// Measures how often a block decodes from exactly K, K + 1 and K + 2
// received symbols, over many random loss patterns.
//
//   raptorq_trials [trials] [K ...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "raptorq/raptorq.hpp"

namespace {

// Counts over all trials. at_k, at_k1 and at_k2 count blocks complete after K, K + 1 and K + 2
// symbols; wrong counts decoded objects that differ from the original.
struct Tally {
    long trials = 0, at_k = 0, at_k1 = 0, at_k2 = 0, wrong = 0;
};

// Receives symbols 0, 1, 2, ... each lost with probability `loss` (or only
// repair symbols when loss < 0), and records whether the block decoded after
// K, K + 1 and K + 2 of them.
void trial(raptorq::Encoder& enc, const std::vector<std::uint8_t>& object, double loss, std::mt19937& rng,
           Tally& tally) {
    raptorq::Decoder dec(enc.oti());
    const std::uint32_t k = enc.source_symbols(0);
    std::uniform_real_distribution<double> u(0, 1);
    // Repair-only runs start at a random ESI from K to K + 999999, so the repair symbols vary
    // between trials; other runs start at ESI 0.
    std::uint32_t esi = loss < 0 ? k + static_cast<std::uint32_t>(rng() % 1000000) : 0;
    std::uint32_t got = 0;
    bool ok_k = false, ok_k1 = false;
    while (got < k + 2) {
        const std::uint32_t e = esi++;
        // Only loss > 0 drops symbols. A negative loss keeps every ESI, and from that start all of
        // them are repair symbols.
        if (loss > 0 && u(rng) < loss) continue;
        dec.add_symbol(0, e, enc.symbol(0, e));
        ++got;
        if (got == k) ok_k = dec.is_complete();
        if (got == k + 1) ok_k1 = dec.is_complete();
    }
    ++tally.trials;
    tally.at_k += ok_k;
    tally.at_k1 += ok_k1;
    // Checked after K + 2 symbols; a completed object that differs from the original is counted
    // wrong.
    if (dec.is_complete()) {
        ++tally.at_k2;
        if (*dec.take_object() != object) ++tally.wrong;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const long trials = argc > 1 ? std::atol(argv[1]) : 2000;
    std::vector<std::uint32_t> ks;
    for (int i = 2; i < argc; ++i) ks.push_back(static_cast<std::uint32_t>(std::atol(argv[i])));
    if (ks.empty()) ks = {10, 26, 101, 500, 1000};
    std::printf("%8s %-12s %8s %10s %10s %10s %6s %8s\n", "K", "symbols", "trials", "K", "K+1", "K+2", "wrong",
                "seconds");
    std::mt19937 rng(12345);
    for (std::uint32_t k : ks) {
        // One block of 16-byte symbols with Z, N and Al of 1, set directly. F = K * 16 makes the
        // block hold exactly K source symbols, e.g. K = 10 gives F = 160.
        constexpr std::uint16_t t = 16;
        raptorq::Oti oti;
        oti.transfer_length = std::uint64_t{k} * t;
        oti.symbol_size = t;
        oti.source_blocks = 1;
        oti.sub_blocks = 1;
        oti.alignment = 1;
        std::vector<std::uint8_t> object(oti.transfer_length);
        for (auto& b : object) b = static_cast<std::uint8_t>(rng());
        raptorq::Encoder enc(object, oti);
        // A loss of 0.5 drops each symbol half the time; -1.0 selects repair-only reception.
        for (double loss : {0.5, -1.0}) {
            Tally tally;
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < trials; ++i) trial(enc, object, loss, rng, tally);
            const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Percent of trials, e.g. 1990 of 2000 gives 99.5.
            auto pct = [&](long n) { return 100.0 * static_cast<double>(n) / static_cast<double>(tally.trials); };
            std::printf("%8u %-12s %8ld %9.3f%% %9.3f%% %9.3f%% %6ld %8.1f\n", k, loss < 0 ? "repair only" : "50% lost",
                        tally.trials, pct(tally.at_k), pct(tally.at_k1), pct(tally.at_k2), tally.wrong, secs);
            std::fflush(stdout);
        }
    }
    return 0;
}
