/*
 * Draws the full-panel code screen for sending. Whenever the CodeDisplay has a new frame image, it
 * is uploaded as a texture and then drawn scaled and centred in the area below the top strip. The
 * top left holds a Back button, which becomes Done once the first pass is over. Next to it are
 * progress and rate lines and any status message, and a hint sits at the bottom. After each draw
 * the display is told the drawn width in physical pixels, and frame timings go to frame_log. With
 * no display or no image yet, a Preparing note takes the code's place.
 */
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>

#include <imgui.h>

#include "glint/codes/frame_image.hpp"
#include "glint/qr/qr_code.hpp"
#include "view/keyboard_focus.hpp"
#include "view/screens.hpp"
#include "view/theme.hpp"
#include "view/widget_map.hpp"
#include "view/widgets.hpp"
#include "window/frame_log.hpp"
#include "window/texture_store.hpp"

namespace glint::desktop {

namespace {

constexpr const char* kGridTexture = "qr-grid";
constexpr auto kImagePixelsPerModule = static_cast<float>(codes::kScreenPixelsPerModule);
constexpr ImU32 kDarkText = palette::rgb(18, 20, 26);
constexpr ImU32 kGreyText = palette::rgb(90, 96, 108);

// The frame image scaled to fit `area` so that each module covers a whole
// number of physical pixels (drawn with nearest sampling, its edges stay
// sharp); below one pixel per module it is only fitted.
float fitted_scale(ImVec2 image, ImVec2 area, float pixels_per_point) {
    // Fit first, then round down so a module covers whole pixels. For example, if scale × q ×
    // kImagePixelsPerModule comes to 7.5, a module gets 7 pixels and the scale shrinks by 7 / 7.5.
    const float scale = std::min(area.x / image.x, area.y / image.y);
    // Holding the factor at 0.5 or more keeps a zero or tiny framebuffer scale from dividing by
    // zero below.
    const float q = std::max(pixels_per_point, 0.5f);
    // The 1e-4 keeps a product that should be whole, such as 6.99999, from losing a pixel to
    // floor.
    const float module_pixels = std::floor(scale * q * kImagePixelsPerModule + 1e-4f);
    if (module_pixels >= 1.0f) return module_pixels / (kImagePixelsPerModule * q);
    return scale;
}

// The 96 × 48 button at the top left: "Back" during the first pass, "Done" after it.
bool corner_button(ImVec2 origin, bool done) {
    // The box sits 16 points in and 12 points down from the panel origin.
    const ImVec2 min(origin.x + 16, origin.y + 12), max(min.x + 96, min.y + 48);
    ImGui::SetCursorScreenPos(min);
    bool clicked = ImGui::InvisibleButton("##codes-corner", ImVec2(96, 48));
    // last_item is the left operand, so it runs every frame whatever the mouse did; a true from it
    // also counts as a click.
    clicked = keyboard_focus::last_item(12.0f, true, kDarkText) || clicked;
    widget_map::note(done ? "Done" : "Back");
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, done ? palette::kAccent : palette::rgb(0, 0, 0, 170), 12.0f);
    const char* label = done ? "Done" : "Back";
    ImFont* f = font(17, Weight::Bold);
    const ImVec2 size = f->CalcTextSizeA(17, FLT_MAX, 0, label);
    draw->AddText(f, 17, ImVec2(min.x + (96 - size.x) * 0.5f, min.y + (48 - size.y) * 0.5f),
                  done ? kDarkText : palette::rgb(244, 247, 250), label);
    return clicked;
}

void centred_text(ImDrawList* draw, float size, ImU32 colour, ImVec2 centre, const char* line) {
    ImFont* f = font(size);
    const ImVec2 extent = f->CalcTextSizeA(size, FLT_MAX, 0, line);
    draw->AddText(f, size, ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), colour, line);
}

}  // namespace

void draw_codes_screen(AppState& state) {
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 panel = ImGui::GetContentRegionAvail();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    CodeDisplay* display = state.send().code_display();
    // Takes one time for the whole frame, so the progress and rate lines agree.
    const auto now = CodeDisplay::Clock::now();

    if (display != nullptr) {
        // take_new_image yields an image only when one is waiting. The upload time in milliseconds
        // is logged whether or not storing succeeds, but the name is added to the state's textures
        // only when it does.
        if (auto image = display->take_new_image()) {
            const auto started = std::chrono::steady_clock::now();
            if (store_texture(kGridTexture, static_cast<int>(image->width), static_cast<int>(image->height),
                              image->rgba.data(), Sampling::Nearest)) {
                state.textures().add(kGridTexture);
            }
            frame_log::note_frame_change(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        }
    }

    // The code area: 8 points from the sides, 72 from the top, 56 from the bottom.
    const ImVec2 area_min(origin.x + 8, origin.y + 72);
    // Each side is held at 1 point or more so fitted_scale never divides by zero in a tiny window.
    // Width loses 2 × 8 points and height loses 72 + 56.
    const ImVec2 area(std::max(1.0f, panel.x - 16), std::max(1.0f, panel.y - 72 - 56));
    if (display != nullptr && display->has_image() && has_texture(kGridTexture)) {
        const codes::LightParams& p = display->params();
        // Each code is a square of modules plus quiet zone at kImagePixelsPerModule image pixels
        // per module. The texture is columns × rows of them, with counts under 1 taken as 1.
        const float side = static_cast<float>(qr::modules_across_with_quiet_zone(p.version)) * kImagePixelsPerModule;
        const ImVec2 image(side * std::max<int>(p.columns, 1), side * std::max<int>(p.rows, 1));
        const float pixels_per_point = ImGui::GetIO().DisplayFramebufferScale.x;
        const float scale = fitted_scale(image, area, pixels_per_point);
        const ImVec2 drawn(image.x * scale, image.y * scale);
        // Centred, with the corner on a whole physical pixel.
        const auto snap = [&](float v) { return std::floor(v * pixels_per_point) / pixels_per_point; };
        const ImVec2 min(snap(area_min.x + (area.x - drawn.x) * 0.5f), snap(area_min.y + (area.y - drawn.y) * 0.5f));
        draw_named_texture(draw, kGridTexture, min, ImVec2(min.x + drawn.x, min.y + drawn.y));
        // The display is given the drawn width in physical pixels, not points.
        display->adapt_to_drawn_width(drawn.x * pixels_per_point);
        frame_log::note_code_frame(display->frame_index(), display->frame_repeat());
    } else {
        centred_text(draw, 18, kGreyText, ImVec2(area_min.x + area.x * 0.5f, area_min.y + area.y * 0.5f),
                     "Preparing the codes…");
    }

    // Without a display the button is always Back.
    const bool done = display != nullptr && display->first_pass_done();
    if (corner_button(origin, done)) {
        if (done) {
            state.send().finish_codes();
            state.go_home();
        } else {
            state.go_back();
        }
        // Returns straight after acting, so nothing more is drawn for the screen that was just
        // left.
        return;
    }

    // The text lines start right of the corner button, 16 + 96 + 16 points in.
    const ImVec2 lines(origin.x + 16 + 96 + 16, origin.y + 16);
    if (display != nullptr) {
        ImFont* f = font(13);
        draw->AddText(f, 13, lines, kDarkText, display->progress_line(now).c_str());
        draw->AddText(f, 13, ImVec2(lines.x, lines.y + 20), kGreyText,
                      display->rate_line(now, state.settings().values().show_details).c_str());
    }
    if (!state.status().empty()) {
        ImFont* f = font(14);
        // The status box sits 360 points right of the progress lines. It is sized to its text plus
        // 12 points on each side and 8 above and below; the text starts 22 − 14 = 8 points into
        // the box.
        const float left = lines.x + 360;
        const ImVec2 extent = f->CalcTextSizeA(14, FLT_MAX, 0, state.status().text.c_str());
        const ImVec2 box_min(left, origin.y + 14), box_max(left + extent.x + 24, origin.y + 14 + extent.y + 16);
        draw->AddRectFilled(box_min, box_max, palette::rgb(62, 24, 28), 10.0f);
        draw->AddText(f, 14, ImVec2(left + 12, origin.y + 22), palette::rgb(240, 113, 113),
                      state.status().text.c_str());
    }
    centred_text(draw, 18, kDarkText, ImVec2(origin.x + panel.x * 0.5f, origin.y + panel.y - 28),
                 "Point the other camera here. Fit all the codes in its view.");
}

}  // namespace glint::desktop
