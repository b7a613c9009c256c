// The real window with one step taken for a test script: `--send PATH`
// prepares PATH and presses the Wi-Fi button as soon as Ready shows;
// `--receive` opens the Receive page. Used by tests/scripts/nearby_testnet.sh.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "state/app_state.hpp"
#include "state/jobs.hpp"
#include "system/system_services.hpp"
#include "view/app_view.hpp"
#include "view/theme.hpp"
#include "window/glfw_clipboard.hpp"
#include "window/texture_store.hpp"
#include "window/window.hpp"

using namespace glint::desktop;

int main(int argc, char** argv) {
    // Skips argv[0], so args holds only the options; receive mode looks only at the first one and
    // ignores anything after it.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool receive = !args.empty() && args[0] == "--receive";
    std::vector<std::filesystem::path> paths;
    // Send mode needs exactly two arguments; any other shape leaves paths empty and falls to the
    // usage message with exit status 2.
    if (args.size() == 2 && args[0] == "--send") paths.emplace_back(args[1]);
    if (!receive && paths.empty()) {
        std::fputs("usage: desktop_wifi_window --send PATH | --receive\n", stderr);
        return 2;
    }
    WindowOptions options;
    options.title = "Glintpost";
    options.app_name = "Glintpost";
    options.width = 1180;
    options.height = 760;
    auto opened = Window::open(options);
    if (!opened) {
        std::fprintf(stderr, "Glintpost: %s\n", opened.error().c_str());
        return 1;
    }
    std::unique_ptr<Window> window = std::move(*opened);
    apply_theme();
    load_fonts();
    // load_fonts runs before upload_fonts hands the fonts to the window; a failed upload ends the
    // run with status 1.
    if (!window->upload_fonts()) return 1;
    const ImVec4 background = to_vec4(palette::kBackground);
    window->set_clear_colour(background.x, background.y, background.z);

    SystemServices services;
    services.environment = glint::app::process_environment();
    services.clipboard = make_glfw_clipboard(window->native());
    const auto config = services.config_dir();
    AppState state(std::move(services), standard_jobs(config), std::move(paths));
    // Receive mode starts at once, before the first frame, and never goes through the automatic
    // press below.
    if (receive) state.receive().start();

    // Starts true for receive, so the press is skipped and the fixed 0.05-second repaint never
    // applies.
    bool pressed = receive;
    RepaintRequest next = RepaintRequest::immediately();
    while (!window->should_close()) {
        window->wait(next);
        const FrameInput input = window->begin_frame();
        next = state.begin_frame(input);
        // The press happens once, on the first frame where the Ready screen shows and the send
        // side reports its path prepared.
        if (!pressed && state.screen() == Screen::Ready && state.send().prepared()) {
            state.start_wifi_send();
            pressed = true;
            // An empty status is printed as "started"; the flush lets a piped reader see the line
            // while the window stays open.
            std::printf("wifi send: %s\n", state.status().empty() ? "started" : state.status().c_str());
            std::fflush(stdout);
        }
        draw_app(state);
        window->end_frame();
        release_textures_except(state.textures().names());
        // Until the press, repaint every 0.05 seconds so readiness is checked even without input;
        // afterwards the state's own request sets the wait.
        if (!pressed) next = RepaintRequest::after(0.05);
    }
    window.reset();
    std::fflush(nullptr);
    // std::_Exit skips static destructors and atexit handlers, which is why the window is
    // destroyed and every stream flushed first.
    std::_Exit(0);
}
