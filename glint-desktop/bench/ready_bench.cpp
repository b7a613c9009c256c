// From a dropped 1 GiB folder to the Ready page, without a GPU: a folder of
// 63 incompressible 16 MiB files and 256 small texts is made under the
// temporary folder, dropped on Pick, and the window's frames (state update,
// layout, draw lists) run on a 60 Hz clock while the real preparation job
// packs it on its own thread. Prints the time from the drop to Ready, the
// window frames meanwhile (longest, p99, refreshes missed), the first Ready
// frame, and the process memory (resident before, at Ready, peak). The
// folder is removed at the end.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <unistd.h>

#include "state/app_state.hpp"
#include "state/jobs.hpp"
#include "view/app_view.hpp"
#include "view/theme.hpp"

using namespace glint;
using namespace glint::desktop;
using Clock = std::chrono::steady_clock;

namespace {

// VmRSS or VmHWM from /proc/self/status, in MiB.
double memory_mib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::string(field).size()) / 1024.0;
    }
    return 0;
}

void make_folder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_directories(folder / "notes");
    std::mt19937_64 random(11);
    std::vector<std::uint64_t> block((16u << 20) / 8);
    for (int i = 0; i < 63; ++i) {
        for (auto& word : block) word = random();
        std::ofstream(folder / "data" / fmt::format("part-{:02}.bin", i), std::ios::binary)
            .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    std::string text;
    while (text.size() < (64u << 10)) text += "Minutes of the meeting, line by line, with names and numbers.\n";
    text.resize(64u << 10);
    for (int i = 0; i < 256; ++i) std::ofstream(folder / "notes" / fmt::format("note-{:03}.txt", i)) << text;
}

}  // namespace

int main() {
    const auto base = std::filesystem::temp_directory_path() / ("glint-ready-bench-" + std::to_string(::getpid()));
    const auto folder = base / "Big folder";
    const auto made = Clock::now();
    make_folder(folder);
    std::printf("made a 1 GiB folder (63 x 16 MiB random, 256 x 64 KiB text) in %.1f s\n",
                std::chrono::duration<double>(Clock::now() - made).count());

    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    apply_theme();
    load_fonts();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    SystemServices services;
    services.environment = app::process_environment();
    AppState state(std::move(services), standard_jobs(base / "config"), {});
    state.send().open_pick();

    const auto frame = [&](const FrameInput& input) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1180, 760);
        io.DeltaTime = 1.0f / 60.0f;
        const auto start = Clock::now();
        ImGui::NewFrame();
        state.begin_frame(input);
        draw_app(state);
        ImGui::Render();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    (void)frame({});
    const double rss_before = memory_mib("VmRSS:");

    const auto refresh = std::chrono::nanoseconds(16'666'667);
    std::vector<double> work;
    std::uint64_t missed = 0;
    FrameInput drop;
    drop.dropped_files.emplace_back(folder);
    const auto dropped = Clock::now();
    auto tick = dropped;
    work.push_back(frame(drop));
    while (state.screen() != Screen::Ready) {
        tick += refresh;
        const auto now = Clock::now();
        if (now > tick + refresh) {  // the last frame ran past a whole refresh
            const auto late = (now - tick) / refresh;
            missed += static_cast<std::uint64_t>(late);
            tick += refresh * late;
        }
        std::this_thread::sleep_until(tick);
        work.push_back(frame({}));
        if (state.screen() == Screen::Pick && state.status().kind != StatusClass::Busy) break;  // failed
    }
    const double to_ready = std::chrono::duration<double>(Clock::now() - dropped).count();
    const double first_ready_frame = frame({});
    const double rss_ready = memory_mib("VmRSS:");
    const double rss_peak = memory_mib("VmHWM:");

    std::sort(work.begin(), work.end());
    const auto pct = [&](double p) { return work[static_cast<std::size_t>(p * static_cast<double>(work.size() - 1))]; };
    if (state.screen() != Screen::Ready) {
        std::printf("preparation failed: %s\n", state.status().text.c_str());
    } else {
        const auto& prepared = *state.send().prepared();
        std::printf("drop to Ready: %.2f s, %llu files, pack %.1f MiB%s\n", to_ready,
                    static_cast<unsigned long long>(prepared.description.file_count),
                    static_cast<double>(prepared.size()) / (1 << 20),
                    prepared.in_file() ? " in a spool file" : " in memory");
    }
    std::printf("window frames while packing: %zu, median %.3f ms, p99 %.3f ms, max %.3f ms, refreshes missed %llu\n",
                work.size(), pct(0.5), pct(0.99), work.back(), static_cast<unsigned long long>(missed));
    std::printf("first Ready frame: %.3f ms\n", first_ready_frame);
    std::printf("memory: resident %.0f MiB before the drop, %.0f MiB at Ready, peak %.0f MiB\n", rss_before, rss_ready,
                rss_peak);

    ImGui::DestroyContext();
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
    std::fflush(nullptr);
    std::_Exit(0);  // background threads (discovery) end with the process
}
