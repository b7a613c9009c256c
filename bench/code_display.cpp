// The Codes screen's pacing on the window thread at the max profile: the
// cost of one display refresh that changes the frame (taking the frame the
// prefetcher made, handing its image on and freeing the one before), and
// how many frames stay on screen a different number of refreshes than
// `repeat`, on a simulated 60 Hz refresh clock. Each change is timed on the
// wall clock and on the thread's CPU clock: a slow change with little CPU
// time was waiting (for the CPU or a lock), not working. Prints figures;
// GLINT_BENCH_SECONDS sets the length (60 by default).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <time.h>

#include "glint/codes/profiles.hpp"
#include "state/code_display.hpp"

using namespace glint;
using Clock = std::chrono::steady_clock;

namespace {

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main() {
    const char* seconds_text = std::getenv("GLINT_BENCH_SECONDS");
    const double seconds = seconds_text != nullptr ? std::atof(seconds_text) : 60.0;
    Bytes payload(4u << 20);
    std::mt19937 random(7);
    for (auto& b : payload) b = static_cast<std::uint8_t>(random());
    // The window's default content area: 1180 × 760 points at one pixel per point.
    const codes::LightParams params = codes::profile_params(codes::SpeedProfile::Max, 1180, 620);
    desktop::CodeDisplay display(std::make_shared<const Bytes>(std::move(payload)), params, 60, Clock::now());
    while (!display.has_image()) {
        (void)display.advance(Clock::now());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    (void)display.take_new_image();

    const auto refresh = std::chrono::nanoseconds(16'666'667);
    std::vector<double> change_ms, other_ms, change_cpu_ms;
    double slowest_ms = 0, slowest_cpu_ms = 0;
    std::optional<RgbaImage> on_screen;
    std::uint64_t frames = 0, off_pace = 0, worst_extra = 0;
    std::uint32_t shown = 0;
    const auto start = Clock::now();
    auto tick = start;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        tick += refresh;
        std::this_thread::sleep_until(tick);
        const std::uint64_t before = display.frame_index();
        const double cpu0 = thread_cpu_ms();
        const auto t0 = Clock::now();
        (void)display.advance(t0);
        if (auto image = display.take_new_image()) on_screen = std::move(image);  // the old image is freed here
        const auto t1 = Clock::now();
        const double cpu_ms = thread_cpu_ms() - cpu0;
        ++shown;
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (display.frame_index() != before) {
            change_ms.push_back(ms);
            change_cpu_ms.push_back(cpu_ms);
            if (ms > slowest_ms) {
                slowest_ms = ms;
                slowest_cpu_ms = cpu_ms;
            }
            ++frames;
            if (shown != display.repeat()) {
                ++off_pace;
                worst_extra =
                    std::max<std::uint64_t>(worst_extra, shown > display.repeat() ? shown - display.repeat() : 0);
            }
            shown = 0;
        } else {
            other_ms.push_back(ms);
        }
    }
    std::sort(change_ms.begin(), change_ms.end());
    std::sort(other_ms.begin(), other_ms.end());
    std::sort(change_cpu_ms.begin(), change_cpu_ms.end());
    const auto pct = [](const std::vector<double>& v, double p) {
        return v.empty() ? 0.0 : v[static_cast<std::size_t>(p * (v.size() - 1))];
    };
    std::printf("max profile: v%u, %u x %u codes, %u fps, repeat %u at 60 Hz, frame image %u x %u\n", params.version,
                params.columns, params.rows, params.fps, display.repeat(), on_screen ? on_screen->width : 0,
                on_screen ? on_screen->height : 0);
    std::printf("frame change on the window thread: median %.3f ms, p99 %.3f ms, max %.3f ms (%zu changes)\n",
                pct(change_ms, 0.5), pct(change_ms, 0.99), change_ms.empty() ? 0.0 : change_ms.back(),
                change_ms.size());
    std::printf(
        "  on the thread's CPU clock: median %.3f ms, max %.3f ms; the slowest change used %.3f ms of CPU in %.3f ms\n",
        pct(change_cpu_ms, 0.5), change_cpu_ms.empty() ? 0.0 : change_cpu_ms.back(), slowest_cpu_ms, slowest_ms);
    std::printf("other refreshes: median %.3f ms, max %.3f ms\n", pct(other_ms, 0.5),
                other_ms.empty() ? 0.0 : other_ms.back());
    std::printf(
        "pacing over %.0f s: %llu frames, %llu shown a different number of refreshes than repeat (worst +%llu)\n",
        seconds, static_cast<unsigned long long>(frames), static_cast<unsigned long long>(off_pace),
        static_cast<unsigned long long>(worst_extra));
    return 0;
}
