// Making frames of codes: the QR encodings of one frame, its image, and what
// the window's thread spends per frame change when frames are made ahead.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <thread>

#include "glint/codes/frame_image.hpp"
#include "glint/codes/frame_prefetcher.hpp"
#include "glint/codes/light_sender.hpp"

#include <fmt/core.h>

namespace {

using namespace glint;

const codes::LightParams kMax{10, 25, 4, 3, qr::kEccL};  // 12 codes of version 25
const codes::LightParams kTurbo{12, 20, 3, 2, qr::kEccL};  // 6 codes of version 20

codes::LightSender sender_for(const codes::LightParams& params) {
    std::mt19937 random(1);
    Bytes payload(4 << 20);
    for (auto& byte : payload) byte = static_cast<std::uint8_t>(random());
    return *codes::LightSender::create(payload, params, codes::kScreenHeaderInterval);
}

void frame_codes(benchmark::State& state, const codes::LightParams& params) {
    codes::LightSender sender = sender_for(params);
    std::uint64_t frame = 1;
    for (auto _ : state) {
        auto codes = sender.frame_codes(frame++);
        benchmark::DoNotOptimize(codes);
    }
    state.SetLabel(fmt::format("{} codes of v{}", params.codes_per_frame(), params.version));
}

void frame_image(benchmark::State& state, const codes::LightParams& params) {
    codes::LightSender sender = sender_for(params);
    codes::FrameCodes codes = *sender.frame_codes(1);
    RgbaImage image;
    for (auto _ : state) {
        codes::render_frame_image_into(image, codes.codes, codes.columns, codes.rows, 4);
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.SetLabel(fmt::format("{} x {} pixels", image.width, image.height));
}

// The window's share of a frame change when the worker keeps frames ready:
// taking the finished frame. The pause lets the worker catch up, as the
// display's pacing does between changes.
void frame_change_made_ahead(benchmark::State& state, const codes::LightParams& params) {
    codes::LightSender sender = sender_for(params);
    codes::FramePrefetcher prefetcher(sender, 0, 4, 2);
    std::uint64_t frame = 0;
    std::int64_t missed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        state.ResumeTiming();
        auto prepared = prefetcher.try_take(frame);
        if (prepared) ++frame;
        else ++missed;
        benchmark::DoNotOptimize(prepared);
    }
    state.counters["not_ready"] = static_cast<double>(missed);
}

BENCHMARK_CAPTURE(frame_codes, max, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame_codes, turbo, kTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame_image, max, kMax)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frame_change_made_ahead, max, kMax)->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
