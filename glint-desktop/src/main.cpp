/*
 * Entry point of the desktop app. With the single argument --version it prints the version and
 * opens no window. Otherwise it opens the window, applies the theme and fonts, wires the system
 * services and background jobs into an AppState, and runs the frame loop until the window closes.
 * Each turn of the loop waits as the previous frame asked, lets the state handle input, draws, and
 * drops textures no longer named. Shutdown closes the window before stopping Wi-Fi, and exits
 * without waiting for job threads.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "glint/app/product.hpp"
#include "glint/media/frame_memory.hpp"
#include "state/app_state.hpp"
#include "state/jobs.hpp"
#include "state/receive_devices.hpp"
#include "system/system_services.hpp"
#include "view/app_view.hpp"
#include "view/theme.hpp"
#include "view/widget_map.hpp"
#include "window/glfw_clipboard.hpp"
#include "window/icon.hpp"
#include "window/texture_store.hpp"
#include "window/window.hpp"

using namespace glint::desktop;

namespace {

WindowOptions window_options() {
    WindowOptions options;
    options.title = "Glintpost";
    options.app_name = "Glintpost";
    options.width = 1180;
    options.height = 760;
    options.min_width = 720;
    options.min_height = 520;
    options.icon_width = kIconSize;
    options.icon_height = kIconSize;
    options.icon_rgba = draw_icon();
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    // --version counts only when it is the sole argument. Any other arguments are taken as paths
    // to send.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::fputs(fmt::format("glintpost {}\n", glint::app::kVersion).c_str(), stdout);
        return 0;
    }
    glint::media::keep_frame_buffers_in_heap();
    // Starting at argv + min(argc, 1) skips the program name. With argc 0 both ends are argv,
    // which gives an empty list. These paths become the first send.
    std::vector<std::filesystem::path> paths(argv + std::min(argc, 1), argv + argc);
    // Test scripts learn where the controls are drawn (view/widget_map.hpp).
    if (const char* file = std::getenv("GLINTPOST_TEST_WIDGETS"); file && *file) widget_map::enable(file);

    auto opened = Window::open(window_options());
    if (!opened) {
        std::fputs(fmt::format("Glintpost: {}\n", opened.error()).c_str(), stderr);
        return 1;
    }
    std::unique_ptr<Window> window = std::move(*opened);
    apply_theme();
    load_fonts();
    // Font upload failure ends the program with exit code 1, the same as a window that won't open.
    if (auto uploaded = window->upload_fonts(); !uploaded) {
        std::fputs(fmt::format("Glintpost: {}\n", uploaded.error()).c_str(), stderr);
        return 1;
    }
    const ImVec4 background = to_vec4(palette::kBackground);
    window->set_clear_colour(background.x, background.y, background.z);

    SystemServices services;
    services.environment = glint::app::process_environment();
    services.launcher = make_linux_launcher();
    services.clipboard = make_glfw_clipboard(window->native());
    services.file_picker = make_linux_file_picker();
    const auto config = services.config_dir();
    Jobs jobs = standard_jobs(config);
    jobs.receive_devices = standard_receive_devices(std::getenv("GLINTPOST_CAMERA"));
    AppState state(std::move(services), std::move(jobs), std::move(paths));

    // The first frame is drawn at once. After that, state.begin_frame decides when the next one
    // comes.
    RepaintRequest next = RepaintRequest::immediately();
    while (!window->should_close()) {
        window->wait(next);
        const FrameInput input = window->begin_frame();
        next = state.begin_frame(input);
        draw_app(state);
        window->end_frame();
        // The frame is drawn, so images the state no longer names can go.
        release_textures_except(state.textures().names());
    }
    // Background jobs are not joined: they end with the process. A Wi-Fi
    // receive is stopped first, after the window has gone, so that the
    // sender hears of it.
    window.reset();
    state.shut_down();
    std::fflush(nullptr);
    // std::_Exit skips static destructors and atexit handlers, so the fflush above is what keeps
    // buffered stdout and stderr output from being lost.
    std::_Exit(0);
}
