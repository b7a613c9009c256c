// How long one frame of a page takes to build (state update, layout and draw
// lists), without a window or a GPU. Prints figures per page.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <imgui.h>
#include <unistd.h>

#include "state/app_state.hpp"
#include "state/jobs.hpp"
#include "view/app_view.hpp"
#include "view/theme.hpp"

using namespace glint::desktop;
using Clock = std::chrono::steady_clock;

namespace {

// Times each frame from NewFrame to Render, then sorts the samples so percentiles are plain
// indexes: with 2000 frames the median is sample 1000 and p95 is sample 1900. The vertex count
// comes only from the last frame drawn.
void measure(const char* page, AppState& state, int frames) {
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        ImGuiIO& io = ImGui::GetIO();
        // Set before every NewFrame, since no platform backend fills in the display size or frame
        // time.
        io.DisplaySize = ImVec2(1180, 760);
        io.DeltaTime = 1.0f / 60.0f;
        const auto start = Clock::now();
        ImGui::NewFrame();
        state.begin_frame({});
        draw_app(state);
        ImGui::Render();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    const ImDrawData* data = ImGui::GetDrawData();
    std::printf("%-10s frames %5d  mean %7.1f us  median %7.1f us  p95 %7.1f us  max %7.1f us  vertices %d\n", page,
                frames, sum / frames, micros[micros.size() / 2], micros[micros.size() * 95 / 100], micros.back(),
                data ? data->TotalVtxCount : 0);
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument reads as 0 and is raised to 1, so the sample list is never empty and
    // the indexes in measure stay in range.
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    // A folder per process keeps runs from sharing settings; it is set before AppState is built
    // and removed at the end.
    const auto config = std::filesystem::temp_directory_path() / ("glint-frame-bench-" + std::to_string(::getpid()));
    ::setenv("GLINTPOST_CONFIG_DIR", config.c_str(), 1);

    ImGui::CreateContext();
    // No ini file, so window positions from earlier runs cannot change the figures.
    ImGui::GetIO().IniFilename = nullptr;
    apply_theme();
    const auto build_start = Clock::now();
    load_fonts();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels builds the atlas, so the time printed covers that work too.
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    std::printf("font atlas %d x %d built in %.1f ms\n", width, height,
                std::chrono::duration<double, std::milli>(Clock::now() - build_start).count());

    SystemServices services;
    services.environment = glint::app::process_environment();
    AppState state(std::move(services), standard_jobs(config), {});
    measure("home", state, frames);
    state.open_settings();
    measure("settings", state, frames);
    state.open_help(std::nullopt);
    // Help is measured with an error shown, so the status line is drawn as well.
    state.navigation().set_status(Status::error("Could not make the page: No space left on device"));
    measure("help", state, frames);

    ImGui::DestroyContext();
    std::filesystem::remove_all(config);
    return 0;
}
