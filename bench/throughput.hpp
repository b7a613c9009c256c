#pragma once

// A small harness for throughput figures: each case runs a few times and
// prints its best time as MB/s (10^6 bytes per second), by the wall clock
// and by the process's CPU time (steadier on a busy shared machine). Arguments are
// substrings that select cases by name; without any, cases marked large
// are left out (they need several GiB of memory and minutes).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "glint/base/bytes.hpp"

namespace glint::bench {

struct Case {
    std::string name;
    std::uint64_t bytes = 0;  // bytes processed per run
    bool large = false;
    int runs = 3;
    std::function<void()> setup;  // untimed, once
    std::function<void()> run;  // timed
    std::function<void()> teardown;
};

inline double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline bool selected(const Case& c, const std::vector<std::string>& filters) {
    if (filters.empty()) return !c.large;
    return std::ranges::any_of(filters, [&](const std::string& f) { return c.name.find(f) != std::string::npos; });
}

// Runs the selected cases; returns each case's least CPU seconds (0 when not run).
inline std::vector<double> run_cases(std::vector<Case>& cases, int argc, char** argv) {
    std::vector<std::string> filters(argv + 1, argv + argc);
    std::vector<double> best(cases.size(), 0.0);
    std::printf("%-32s %12s %10s %10s %10s %10s\n", "case", "bytes", "wall ms", "MB/s", "cpu ms", "cpu MB/s");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case& c = cases[i];
        if (!selected(c, filters)) continue;
        if (c.setup) c.setup();
        double fastest = 1e300, least_cpu = 1e300;
        for (int r = 0; r < c.runs; ++r) {
            const double cpu_start = cpu_seconds();
            const auto start = std::chrono::steady_clock::now();
            c.run();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            fastest = std::min(fastest, took.count());
            least_cpu = std::min(least_cpu, cpu_seconds() - cpu_start);
        }
        if (c.teardown) c.teardown();
        best[i] = least_cpu;
        const double mb = static_cast<double>(c.bytes) / 1e6;
        std::printf("%-32s %12llu %10.1f %10.1f %10.1f %10.1f\n", c.name.c_str(),
                    static_cast<unsigned long long>(c.bytes), fastest * 1e3, mb / fastest, least_cpu * 1e3,
                    mb / std::max(least_cpu, 1e-9));
        std::fflush(stdout);
    }
    return best;
}

inline Bytes random_bytes(std::size_t n, std::uint64_t seed = 1) {
    Bytes out(n);
    std::mt19937_64 rng(seed);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t v = rng();
        for (int k = 0; k < 8; ++k) out[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(rng());
    return out;
}

// Text made of common words in a random order: compresses like prose.
inline Bytes text_bytes(std::size_t n, std::uint64_t seed = 2) {
    static constexpr std::string_view kWords[] = {
        "the ",   "of ",     "and ",    "to ",      "a ",       "in ",     "is ",       "it ",
        "that ",  "was ",    "for ",    "on ",      "with ",    "as ",     "light ",    "paper ",
        "codes ", "files ",  "folder ", "send ",    "receive ", "screen ", "camera ",   "packet ",
        "frame ", "window ", "text. ",  "again,\n", "network ", "device ", "password ", "number "};
    Bytes out;
    out.reserve(n);
    std::mt19937_64 rng(seed);
    while (out.size() < n) {
        const std::string_view w = kWords[rng() % std::size(kWords)];
        const std::size_t take = std::min(w.size(), n - out.size());
        out.insert(out.end(), w.begin(), w.begin() + static_cast<std::ptrdiff_t>(take));
    }
    return out;
}

}  // namespace glint::bench
