// Opens a window and draws a 2 × 2 named image (red, green / blue, white)
// stretched over 200 × 200 points at (100, 100) on black, and the same image
// sampled nearest over 80 × 80 at (310, 10), for the given number of
// seconds; a script screenshots it and checks the quadrants and the sharp
// edge of the nearest one. Both images are first stored black and then
// replaced in place, so the frame's pixel copy is what shows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <imgui.h>

#include "window/texture_store.hpp"
#include "window/window.hpp"

using namespace glint::desktop;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    WindowOptions options;
    options.title = "Texture check";
    options.app_name = "Texture check";
    options.width = 400;
    options.height = 400;
    auto opened = Window::open(options);
    if (!opened) {
        std::fprintf(stderr, "texture check: %s\n", opened.error().c_str());
        return 1;
    }
    Window& window = **opened;
    ImGui::GetIO().Fonts->AddFontDefault();
    if (!window.upload_fonts()) return 1;
    window.set_clear_colour(0, 0, 0);
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const std::uint8_t black[16] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    if (!store_texture("check", 2, 2, black) || !store_texture("nearest", 2, 2, black, Sampling::Nearest)) {
        std::fprintf(stderr, "texture check: upload failed\n");
        return 1;
    }
    // Replacing an image keeps one of that name.
    if (!store_texture("check", 2, 2, pixels) || !has_texture("check")) return 1;
    if (!store_texture("nearest", 2, 2, pixels, Sampling::Nearest)) return 1;

    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !window.should_close()) {
        window.wait(RepaintRequest::after(0.05));
        window.begin_frame();
        draw_named_texture(ImGui::GetForegroundDrawList(), "check", ImVec2(100, 100), ImVec2(300, 300));
        draw_named_texture(ImGui::GetForegroundDrawList(), "nearest", ImVec2(310, 10), ImVec2(390, 90));
        // Drawing after the image uses the font atlas again.
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(320, 320), ImVec2(360, 360), IM_COL32(255, 255, 0, 255));
        window.end_frame();
    }
    release_textures_except({});
    std::printf("%s\n", has_texture("check") ? "still there" : "released");
    return 0;
}
