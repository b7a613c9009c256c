// Receive work on the window thread and the way from the camera to the
// finder. Prints figures:
//  1. window-thread time per frame (AppState::begin_frame and taking the
//     preview) while a 32 MiB payload arrives at the max profile; the
//     finder hands out each next frame's packets without searching an image,
//     so packets arrive faster than from a real screen. The slowest frames
//     are named with the window thread's own CPU time in them and the
//     longest finder frame meanwhile: a frame long on the clock but short in
//     CPU waited for a core or a lock instead of doing receive work;
//  2. for 1080p frames of codes at 30 per second through the real camera
//     thread, window intake and finder: source-to-finder latency, the
//     finder's throughput and the share of frames it skipped.
#include <sys/resource.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "glint/codes/light_sender.hpp"
#include "glint/codes/profiles.hpp"
#include "glint/media/camera_feed.hpp"
#include "glint/media/finder_thread.hpp"
#include "glint/media/frame_memory.hpp"
#include "glint/pack/pack.hpp"
#include "state/app_state.hpp"
#include "support/camera_images.hpp"
#include "support/fake_environment.hpp"
#include "support/random_bytes.hpp"

using namespace glint;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A camera that shows the given frames in turn, 30 per second.
class PacedSource : public media::CameraSource {
public:
    // `produced` is shared: the camera thread may still finish a frame after
    // the bench has dropped the feed.
    PacedSource(std::vector<qr::CameraFrame> frames, std::shared_ptr<std::atomic<std::uint64_t>> produced)
        : frames_(std::move(frames)), produced_(std::move(produced)) {}
    Result<std::optional<qr::CameraFrame>> next_frame() override {
        const auto now = Clock::now();
        if (now < next_) std::this_thread::sleep_for(next_ - now);
        next_ = std::max(now, next_) + std::chrono::microseconds(33'333);
        ++*produced_;
        return std::optional<qr::CameraFrame>(frames_[index_++ % frames_.size()]);
    }

private:
    std::vector<qr::CameraFrame> frames_;
    std::shared_ptr<std::atomic<std::uint64_t>> produced_;
    std::size_t index_ = 0;
    Clock::time_point next_{};
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// CPU time of the calling thread: a frame slow on the clock but short here
// was waiting for a core, not working.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The calling thread's user and system time and its page faults and
// context switches so far: what a slow frame spent its time on.
struct ThreadUsage {
    double user_ms = 0;
    double system_ms = 0;
    long minor_faults = 0;
    long voluntary_switches = 0;
    long involuntary_switches = 0;
};

ThreadUsage thread_usage() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    auto ms_of = [](timeval t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return {ms_of(u.ru_utime), ms_of(u.ru_stime), u.ru_minflt, u.ru_nvcsw, u.ru_nivcsw};
}

// Time the host took from this virtual machine's processors so far (the
// "steal" column of /proc/stat, in 10 ms ticks): a frame that spans it was
// held up by the host, not by its own work. 0 where there is none.
long host_steal_ticks() {
    std::FILE* stat = std::fopen("/proc/stat", "r");
    if (stat == nullptr) return 0;
    long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    const int read = std::fscanf(stat, "cpu %ld %ld %ld %ld %ld %ld %ld %ld", &user, &nice, &system, &idle, &iowait,
                                 &irq, &softirq, &steal);
    std::fclose(stat);
    return read == 8 ? steal : 0;
}

ThreadUsage operator-(const ThreadUsage& a, const ThreadUsage& b) {
    return {a.user_ms - b.user_ms, a.system_ms - b.system_ms, a.minor_faults - b.minor_faults,
            a.voluntary_switches - b.voluntary_switches, a.involuntary_switches - b.involuntary_switches};
}

// One window frame as measured.
struct WindowFrame {
    Clock::time_point start;
    double wall_ms = 0;
    double cpu_ms = 0;
    ThreadUsage usage;
    bool preview = false;
    long steal_ticks = 0;  // host steal around the frame
};

// When the finder began each frame's search (the gap to the next one is the
// frame's search and receiver work, block solves included).
struct FinderTimes {
    std::mutex mutex;
    std::vector<Clock::time_point> starts;
};

// The longest finder frame that overlaps [from, to], in ms.
double longest_finder_frame(FinderTimes& finder, Clock::time_point from, Clock::time_point to) {
    std::lock_guard lock(finder.mutex);
    double longest = 0;
    for (std::size_t i = 0; i + 1 < finder.starts.size(); ++i) {
        if (finder.starts[i + 1] < from || finder.starts[i] > to) continue;
        longest = std::max(longest, ms(finder.starts[i + 1] - finder.starts[i]));
    }
    return longest;
}

// NOLINTNEXTLINE(readability-function-size): one timed scenario, read top to bottom
void window_time() {
    // A real pack, so that delivery goes through reading its manifest and
    // starting the recording job as a real receive does.
    const Bytes contents = random_bytes((32u << 20) - 4096, 5);
    auto built = pack::pack_single(pack::PayloadKind::File, "bench.bin", "bench.bin", contents);
    if (!built) return;
    const Bytes payload = std::move(built->bytes);
    const codes::LightParams params = codes::fixed_profile_params(codes::SpeedProfile::Max);
    auto sender = codes::LightSender::create(payload, params, 8);
    if (!sender) return;
    auto next_frame = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto produced = std::make_shared<std::atomic<std::uint64_t>>(0);

    const auto config = std::filesystem::temp_directory_path() / "glint-bench-receive-window";
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config);
    desktop::SystemServices services;
    services.environment = app::testing::fake_environment({{"GLINTPOST_CONFIG_DIR", config.string()}});
    desktop::Jobs jobs = desktop::standard_jobs(config);
    jobs.receive_devices.open_camera = [produced] {
        return media::start_camera([produced]() -> Result<std::unique_ptr<media::CameraSource>> {
            return std::make_unique<PacedSource>(
                std::vector<qr::CameraFrame>{qr::CameraFrame{1920, 1080, Bytes(1920 * 1080, 128)}}, produced);
        });
    };
    auto finder_times = std::make_shared<FinderTimes>();
    jobs.receive_devices.start_finder = [sender = *sender, next_frame, finder_times] {
        return media::FinderThread::start([sender, next_frame, finder_times](const qr::CameraFrame&, codes::GridHint) {
            {
                std::lock_guard lock(finder_times->mutex);
                finder_times->starts.push_back(Clock::now());
            }
            return sender.frame_packets((*next_frame)++);
        });
    };
    desktop::AppState state(std::move(services), std::move(jobs), {});
    state.receive().start();

    std::vector<WindowFrame> frames;
    // The window copies each new preview into the texture's staging memory,
    // made with the texture at the first frame (not measured here).
    Bytes staging(1920 * 1080, 0);
    const auto deadline = Clock::now() + 900s;
    while (state.screen() == desktop::Screen::Receive && Clock::now() < deadline) {
        const long steal_before = host_steal_ticks();
        const auto start = Clock::now();
        const ThreadUsage usage_start = thread_usage();
        const double cpu_start = thread_cpu_ms();
        state.begin_frame({});
        auto preview = state.receive().take_preview();
        if (preview) {
            staging.resize(preview->grey.size());
            std::memcpy(staging.data(), preview->grey.data(), preview->grey.size());
            state.receive().preview_shown(std::move(*preview));
        }
        const double cpu = thread_cpu_ms() - cpu_start;
        frames.push_back({start, ms(Clock::now() - start), cpu, thread_usage() - usage_start, preview.has_value()});
        frames.back().steal_ticks = host_steal_ticks() - steal_before;
        std::this_thread::sleep_until(start + 15ms);
    }
    const bool delivered = state.screen() == desktop::Screen::Received;
    // The recording job keeps a copy of the file; let it finish before the folder goes.
    while (state.any_job_busy() && Clock::now() < deadline) {
        state.begin_frame({});
        std::this_thread::sleep_for(15ms);
    }
    std::printf("window thread, max profile (%u codes per frame), 32 MiB pack: %zu frames until delivery (%s)\n",
                params.codes_per_frame(), frames.size(), delivered ? "delivered, shown on Received" : "not delivered");
    if (frames.empty()) return;
    const double delivery = frames.back().wall_ms;
    std::vector<double> times, cpu_times;
    for (const WindowFrame& f : frames) {
        times.push_back(f.wall_ms);
        cpu_times.push_back(f.cpu_ms);
    }
    std::vector<std::size_t> slowest(frames.size());
    for (std::size_t i = 0; i < slowest.size(); ++i) slowest[i] = i;
    std::sort(slowest.begin(), slowest.end(),
              [&](std::size_t a, std::size_t b) { return frames[a].wall_ms > frames[b].wall_ms; });
    std::sort(times.begin(), times.end());
    std::sort(cpu_times.begin(), cpu_times.end());
    double sum = 0;
    for (double t : times) sum += t;
    const auto over = std::count_if(times.begin(), times.end(), [](double t) { return t > 4.0; });
    std::printf(
        "  per frame: mean %.3f ms, median %.3f ms, p99 %.3f ms, p99.9 %.3f ms, max %.3f ms; %lld over 4 ms; finder "
        "frames %llu\n",
        sum / static_cast<double>(times.size()), times[times.size() / 2], times[times.size() * 99 / 100],
        times[times.size() * 999 / 1000], times.back(), static_cast<long long>(over),
        static_cast<unsigned long long>(next_frame->load()));
    std::printf("  window-thread CPU per frame: median %.3f ms, p99.9 %.3f ms, max %.3f ms\n",
                cpu_times[cpu_times.size() / 2], cpu_times[cpu_times.size() * 999 / 1000], cpu_times.back());
    long steal_total = 0, stolen_frames = 0, over_stolen = 0;
    for (const WindowFrame& f : frames) {
        steal_total += f.steal_ticks;
        stolen_frames += f.steal_ticks > 0;
        over_stolen += f.wall_ms > 4.0 && f.steal_ticks > 0;
    }
    std::printf("  host steal during the frames: %ld ms in %ld frames; of the frames over 4 ms, %ld span host steal\n",
                steal_total * 10, stolen_frames, over_stolen);
    {
        std::vector<double> clean_cpu;
        for (const WindowFrame& f : frames) {
            if (f.steal_ticks == 0) clean_cpu.push_back(f.cpu_ms);
        }
        std::sort(clean_cpu.begin(), clean_cpu.end());
        if (!clean_cpu.empty()) {
            const auto clean_over = std::count_if(frames.begin(), frames.end(), [](const WindowFrame& f) {
                return f.steal_ticks == 0 && f.wall_ms > 4.0;
            });
            std::printf("  frames without host steal: window-thread CPU max %.3f ms, %lld over 4 ms on the clock\n",
                        clean_cpu.back(), static_cast<long long>(clean_over));
        }
    }
    std::printf("  delivery frame (manifest read, Received shown, recording started): %.3f ms\n", delivery);
    auto print_frame = [&](std::size_t i) {
        const WindowFrame& f = frames[i];
        std::printf(
            "    frame %zu: %.2f ms / %.2f ms (user %.1f, system %.1f; %ld faults, %ld + %ld switches%s%s) / %.1f ms\n",
            i, f.wall_ms, f.cpu_ms, f.usage.user_ms, f.usage.system_ms, f.usage.minor_faults,
            f.usage.voluntary_switches, f.usage.involuntary_switches, f.preview ? ", preview" : "",
            f.steal_ticks > 0 ? fmt::format(", host steal {} ms", f.steal_ticks * 10).c_str() : "",
            longest_finder_frame(*finder_times, f.start,
                                 f.start + std::chrono::microseconds(static_cast<long>(f.wall_ms * 1000))));
    };
    std::printf("  slowest frames (clock / window-thread CPU (its parts) / longest finder frame meanwhile):\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(6, slowest.size()); ++i) print_frame(slowest[i]);
    std::vector<std::size_t> busiest = slowest;
    std::sort(busiest.begin(), busiest.end(),
              [&](std::size_t a, std::size_t b) { return frames[a].cpu_ms > frames[b].cpu_ms; });
    std::printf("  busiest frames by window-thread CPU:\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(3, busiest.size()); ++i) print_frame(busiest[i]);
    std::filesystem::remove_all(config);
}

void camera_to_finder() {
    const codes::LightParams params = codes::fixed_profile_params(codes::SpeedProfile::Max);
    auto sender = codes::LightSender::create(random_bytes(4u << 20, 9), params, 8);
    if (!sender) return;
    std::vector<qr::CameraFrame> frames;
    const int modules = 17 + 4 * params.version;
    const int module_pixels =
        std::max(1, std::min(1920 / (params.columns * (modules + 8)), 1000 / (params.rows * (modules + 8))));
    for (std::uint64_t f = 0; f < 4; ++f) {
        const qr::GreyImage grid =
            testing::draw_frame(sender->frame_packets(f + 1), params.version, params.columns, module_pixels);
        frames.push_back(testing::paste(testing::blank_canvas(1920, 1080, 255), grid, (1920 - grid.width) / 2,
                                        (1080 - grid.height) / 2));
    }
    auto produced = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto feed = media::start_camera([&]() -> Result<std::unique_ptr<media::CameraSource>> {
        return std::make_unique<PacedSource>(frames, produced);
    });
    auto finder = media::FinderThread::start(media::standard_code_finder());
    if (!feed || !finder) return;
    std::uint64_t taken = 0, searched = 0, codes = 0;
    std::vector<double> latencies;
    const auto start = Clock::now();
    while (Clock::now() - start < 20s) {
        const auto frame_start = Clock::now();
        if (auto shot = feed->take_newest()) {
            ++taken;
            finder->offer(std::move(shot->frame), shot->taken);
        }
        for (const auto& report : finder->take_reports()) {
            ++searched;
            codes += report.codes;
            latencies.push_back(ms(report.searched - report.taken));
        }
        std::this_thread::sleep_until(frame_start + 15ms);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    std::printf("1080p at 30 frames per second, max profile frames, %.1f s:\n", seconds);
    std::printf(
        "  camera %llu frames, window took %llu, finder searched %llu (%.2f per second, %.1f codes per frame)\n",
        static_cast<unsigned long long>(produced->load()), static_cast<unsigned long long>(taken),
        static_cast<unsigned long long>(searched), static_cast<double>(searched) / seconds,
        searched ? static_cast<double>(codes) / static_cast<double>(searched) : 0.0);
    std::printf(
        "  skipped: %.1f%% of the camera's frames\n",
        *produced ? 100.0 * (1.0 - static_cast<double>(searched) / static_cast<double>(produced->load())) : 0.0);
    if (!latencies.empty()) {
        std::printf("  source to finder: median %.1f ms, p90 %.1f ms, max %.1f ms\n", latencies[latencies.size() / 2],
                    latencies[latencies.size() * 9 / 10], latencies.back());
    }
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // As glintpost does at start; GLINT_BENCH_DEFAULT_MALLOC=1 measures without it.
    if (std::getenv("GLINT_BENCH_DEFAULT_MALLOC") == nullptr) glint::media::keep_frame_buffers_in_heap();
    window_time();
    camera_to_finder();
    return 0;
}
