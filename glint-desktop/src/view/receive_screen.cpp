/*
 * Draws the camera receive page entirely on the window's draw list. Each new camera preview is
 * uploaded to the "cam" texture, then the picture goes in the middle with corner marks, or a
 * waiting message when there is no frame. A help button sits at the top right, and a bottom panel
 * holds the status line, the progress bar, a Details toggle, optional counters and a printed-page
 * tip. Only the help and Details buttons are real items. A final dummy claims the whole area so
 * the layout knows its size.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "view/help_button.hpp"
#include "view/keyboard_focus.hpp"
#include "view/screens.hpp"
#include "view/widget_map.hpp"
#include "view/widgets.hpp"
#include "window/texture_store.hpp"

namespace glint::desktop {

namespace {

constexpr ImU32 kPictureBackground = palette::rgb(6, 8, 11);
constexpr ImU32 kMarkKnown = palette::rgb(200, 245, 66);
constexpr ImU32 kMarkWaiting = palette::rgb(195, 198, 200, 204);
constexpr ImU32 kMainLine = palette::rgb(244, 247, 250);
constexpr ImU32 kMainLineMessage = palette::rgb(240, 113, 113);
constexpr ImU32 kTrack = palette::rgb(30, 36, 46);
constexpr ImU32 kFill = palette::rgb(200, 245, 66);
constexpr ImU32 kButtonHovered = palette::rgb(48, 58, 74);
constexpr ImU32 kSmallText = palette::rgb(154, 163, 178);
constexpr float kRadius = 14.0f;

// Screen-space box with width and height taken from its corners.
struct Rect {
    ImVec2 min;
    ImVec2 max;
    float width() const { return max.x - min.x; }
    float height() const { return max.y - min.y; }
};

// The position is floored to whole points before the text is drawn.
void text_at(ImDrawList* draw, ImVec2 at, float size, ImU32 colour, const std::string& line) {
    draw->AddText(font(size), size, ImVec2(std::floor(at.x), std::floor(at.y)), colour, line.c_str());
}

// Where the picture goes: scaled uniformly to fit, at a whole number of
// physical pixels per image pixel when it is at least one, centred.
Rect picture_rect(ImVec2 min, ImVec2 max, int width, int height) {
    // A framebuffer scale of zero or less is treated as 1.
    const float pixel_scale =
        ImGui::GetIO().DisplayFramebufferScale.x > 0 ? ImGui::GetIO().DisplayFramebufferScale.x : 1.0f;
    const float room_w = (max.x - min.x) * pixel_scale;
    const float room_h = (max.y - min.y) * pixel_scale;
    float scale = std::min(room_w / static_cast<float>(width), room_h / static_cast<float>(height));
    // Scales of 1 and above are rounded down to whole image pixels; smaller scales stay
    // fractional. At a scale of 2, a 600×400-point room and a 320×240 image give min(3.75, 3.33),
    // floored to 3: 960×720 pixels, drawn at 480×360 points and centred 60 and 20 points in.
    if (scale >= 1.0f) scale = std::floor(scale);
    const float w = static_cast<float>(width) * scale / pixel_scale;
    const float h = static_cast<float>(height) * scale / pixel_scale;
    const ImVec2 at(std::floor((min.x + max.x - w) * 0.5f), std::floor((min.y + max.y - h) * 0.5f));
    return Rect{at, ImVec2(at.x + w, at.y + h)};
}

void draw_corner_marks(ImDrawList* draw, const Rect& picture, bool header_known) {
    // The marks sit 8 percent of the picture's shorter side inside each edge.
    const float inset = 0.08f * std::min(picture.width(), picture.height());
    const ImVec2 a(picture.min.x + inset, picture.min.y + inset);
    const ImVec2 b(picture.max.x - inset, picture.max.y - inset);
    const float arm = 28.0f;
    const ImU32 colour = header_known ? kMarkKnown : kMarkWaiting;
    const ImVec2 corners[4] = {a, ImVec2(b.x, a.y), ImVec2(a.x, b.y), b};
    for (const ImVec2& c : corners) {
        // Each mark is an L whose two 28-point arms point inward. For the top-left corner a, they
        // run from (a.x, a.y + 28) to a to (a.x + 28, a.y).
        const float dx = c.x == a.x ? arm : -arm;
        const float dy = c.y == a.y ? arm : -arm;
        const ImVec2 points[3] = {ImVec2(c.x, c.y + dy), c, ImVec2(c.x + dx, c.y)};
        draw->AddPolyline(points, 3, colour, ImDrawFlags_None, 3.0f);
    }
}

std::string main_line(const AppState& state) {
    const ReceiveFlow& receive = state.receive();
    // An app status message comes first, then live progress once a header is known, then the
    // statistics' hint, then the default instruction.
    if (!state.status().empty()) return state.status().text;
    if (receive.figures().header_known) {
        // A progress of 0.456 is rounded to 46%.
        return fmt::format("Receiving  ·  {}%  ·  {:.1f} KB/s. Keep it steady.",
                           static_cast<int>(std::lround(receive.figures().progress * 100.0)),
                           receive.stats().kb_per_second());
    }
    if (!receive.stats().hint().empty()) return receive.stats().hint();
    return "Point the camera at the codes on the other screen.";
}

}  // namespace

void draw_receive_screen(AppState& state) {
    ReceiveFlow& receive = state.receive();
    // Only a frame that is new this time is uploaded, and "cam" is registered only if the upload
    // succeeds. The preview is then handed back to the flow.
    if (auto preview = receive.take_preview()) {
        if (store_texture("cam", preview->width, preview->height, preview->grey.data(), Sampling::Smooth,
                          PixelLayout::Grey))
            state.textures().add("cam");
        receive.preview_shown(std::move(*preview));
    }

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const ImVec2 max(min.x + room.x, min.y + room.y);
    const ReceiveFigures& figures = receive.figures();

    // 1. The camera picture, or the waiting text.
    if (!receive.has_camera_frame() || !has_texture("cam")) {
        // The waiting text is centred in the whole area, and no background is drawn behind it.
        const std::string waiting = "Waiting for the camera…\nCodes on the other screen, or this Wi-Fi.";
        ImFont* f = font(18);
        const ImVec2 size = f->CalcTextSizeA(18, FLT_MAX, 0.0f, waiting.c_str());
        draw->AddText(f, 18,
                      ImVec2(std::floor((min.x + max.x - size.x) * 0.5f), std::floor((min.y + max.y - size.y) * 0.5f)),
                      palette::kText, waiting.c_str());
    } else {
        draw->AddRectFilled(min, max, kPictureBackground, kRadius);
        // The picture rectangle keeps the camera's aspect ratio and sits centred on the dark
        // rounded background.
        const Rect picture = picture_rect(min, max, receive.camera_width(), receive.camera_height());
        draw_named_texture(draw, "cam", picture.min, picture.max);
        // 2. Corner marks, lime once a header has been received.
        draw_corner_marks(draw, picture, figures.header_known);
    }

    // The round "?" at the top right, opening the tips for a good read.
    ImGui::SetCursorScreenPos(ImVec2(max.x - 12 - kHelpButtonSize, min.y + 12));
    help_button(state, "reading");

    // 3. The bottom panel.
    const bool details = state.settings().values().show_details;
    // The panel is 86 points tall, or 132 with details, plus 24 for the tip while no header is
    // known. With details on and no header, it is 156.
    const float height = (details ? 132.0f : 86.0f) + (figures.header_known ? 0.0f : 24.0f);
    const ImVec2 panel_min(min.x + 12, max.y - 12 - height);
    const ImVec2 panel_max(max.x - 12, max.y - 12);
    // kWindow's colour is kept and its alpha is replaced with 230, so the picture shows faintly
    // through the panel.
    draw->AddRectFilled(panel_min, panel_max, (palette::kWindow & ~IM_COL32_A_MASK) | (230u << IM_COL32_A_SHIFT),
                        kRadius);

    // 4. The main line.
    const ImU32 line_colour = state.status().empty() ? kMainLine : kMainLineMessage;
    text_at(draw, ImVec2(panel_min.x + 16, panel_min.y + 14), 17, line_colour, main_line(state));

    // 5. The progress bar, ending 124 points short of the panel's right edge.
    const ImVec2 track_min(panel_min.x + 16, panel_min.y + 46);
    // The 124 points leave a 12-point gap before the 96-point Details button, which starts 112
    // points from the panel's right edge.
    const ImVec2 track_max(panel_max.x - 124, track_min.y + 10);
    draw->AddRectFilled(track_min, track_max, kTrack, 5.0f);
    if (figures.progress > 0.0) {
        const float share = static_cast<float>(std::min(figures.progress, 1.0));
        const float fill_right = track_min.x + (track_max.x - track_min.x) * share;
        // Progress is capped at 1. The fill is at least 10 points wide, so a small nonzero
        // progress still shows its rounded ends.
        draw->AddRectFilled(track_min, ImVec2(std::max(fill_right, track_min.x + 10), track_max.y), kFill, 5.0f);
    }

    // 6. The Details button.
    const ImVec2 button_min(panel_max.x - 112, panel_min.y + 34);
    ImGui::SetCursorScreenPos(button_min);
    // The label is drawn by hand, and this invisible button only takes clicks and the keyboard
    // focus.
    bool clicked = ImGui::InvisibleButton("##details", ImVec2(96, 34));
    // last_item is evaluated first, so the button joins the Tab order even on a mouse-click frame.
    clicked = keyboard_focus::last_item(10.0f) || clicked;
    widget_map::note("Details");
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    draw->AddRectFilled(button_min, ImVec2(button_min.x + 96, button_min.y + 34), hovered ? kButtonHovered : kTrack,
                        10.0f);
    const char* label = details ? "Hide details" : "Details";
    const ImVec2 label_size = font(13)->CalcTextSizeA(13, FLT_MAX, 0.0f, label);
    text_at(draw, ImVec2(button_min.x + (96 - label_size.x) * 0.5f, button_min.y + (34 - label_size.y) * 0.5f), 13,
            palette::kText, label);
    if (clicked) {
        // The new value is saved at once, but the panel is laid out from the value read before the
        // click, so it changes on the next frame.
        state.settings().edit().show_details = !details;
        state.settings().save();
    }

    // 7. The counters.
    if (details) {
        // A k of zero is shown as "?".
        const std::string k = figures.k == 0 ? std::string("?") : std::to_string(figures.k);
        const std::string lines = fmt::format(
            "camera {}/s  ·  decoded {}/s  ·  {} codes/s\npieces {}/{}  ·  ok {}  ·  damaged {}  ·  rejected {}",
            std::lround(receive.stats().camera_fps()), std::lround(receive.stats().processed_fps()),
            receive.stats().codes_in_interval(), figures.distinct, k, figures.accepted, figures.damaged,
            figures.rejected);
        text_at(draw, ImVec2(panel_min.x + 16, panel_min.y + 72), 13, kSmallText, lines);
    }

    // 8. The printed-page tip while no header is known.
    if (!figures.header_known) {
        // The tip's line sits 28 points above the panel's bottom, in the extra 24 points the panel
        // has while no header is known.
        text_at(draw, ImVec2(panel_min.x + 16, panel_max.y - 28), 13, kSmallText,
                "Reading a printed page? Hold the camera 10 to 20 cm away and move slowly over the codes.");
    }
    // The cursor was moved to the buttons, so it returns to the top-left, and a dummy covering the
    // whole area marks it as used.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(room);
}

}  // namespace glint::desktop
