// Time to make the largest paper page (9072 bytes, 20 version-20 codes), and
// the size of the file it makes.
#include <benchmark/benchmark.h>

#include "glint/paper/paper_layout.hpp"
#include "glint/paper/paper_page.hpp"

namespace {

// Times make_paper_pdf on a fixed byte pattern and reports the last page's PDF size as a counter.
void BM_MakePaperPdf(benchmark::State& state) {
    glint::Bytes bytes(static_cast<std::size_t>(state.range(0)));
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
    const glint::paper::PaperInfo info{
        .title = "Benchmark page", .lines = {"bench.bin, 8.9 KB"}, .printed_date = "2026-12-15"};
    std::size_t pdf_size = 0;
    for (auto _ : state) {
        auto page = glint::paper::make_paper_pdf(bytes, info);
        // A failed page marks the benchmark as errored and records a size of 0.
        if (!page) state.SkipWithError("make_paper_pdf failed");
        pdf_size = page ? page->pdf.size() : 0;
        benchmark::DoNotOptimize(page);
    }
    state.counters["pdf_bytes"] = static_cast<double>(pdf_size);
}

// Runs at 100 bytes and at the largest payload one page holds.
BENCHMARK(BM_MakePaperPdf)
    ->Arg(100)
    ->Arg(static_cast<std::int64_t>(glint::paper::paper_max_bytes()))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
