#include <algorithm>
#include <cfloat>

#include "view/screens.hpp"
#include "view/theme.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

namespace {

struct Tile {
    const char* id;
    const char* glyph;
    const char* title;
    const char* subtitle;
    bool primary;
};

bool draw_tile(const Tile& tile, float width) {
    constexpr float height = 112.0f, rounding = 18.0f;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + height);
    const bool clicked = ImGui::InvisibleButton(tile.id, ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* draw = ImGui::GetWindowDrawList();

    ImU32 title_colour = palette::kText, subtitle_colour = palette::kWeakText;
    if (tile.primary) {
        draw->AddRectFilled(min, max, hovered ? palette::kAccentHovered : palette::kAccent, rounding);
        title_colour = palette::rgb(18, 20, 26);
        subtitle_colour = palette::rgb(61, 68, 80);
    } else {
        draw->AddRectFilled(min, max, hovered ? palette::kFaint : palette::kWindow, rounding);
        draw->AddRect(min, max, hovered ? palette::kAccent : palette::kOutline, rounding, 0, 1.0f);
    }

    // The icon: a glyph in a 44-point rounded square centred 50 points from the left.
    const ImVec2 centre(min.x + 50.0f, min.y + height * 0.5f);
    const ImVec2 icon_min(centre.x - 22, centre.y - 22), icon_max(centre.x + 22, centre.y + 22);
    draw->AddRectFilled(icon_min, icon_max, tile.primary ? palette::rgb(18, 20, 26, 36) : palette::kFaint, 12.0f);
    ImFont* glyph_font = font(26, Weight::Bold);
    const ImVec2 glyph = glyph_font->CalcTextSizeA(26, FLT_MAX, 0, tile.glyph);
    draw->AddText(glyph_font, 26, ImVec2(centre.x - glyph.x * 0.5f, centre.y - glyph.y * 0.5f),
                  tile.primary ? palette::kOnAccent : palette::kAccent, tile.glyph);

    // Title (26) and subtitle (14) as one block centred vertically, 90 points in.
    ImFont* title_font = font(26, Weight::Bold);
    ImFont* subtitle_font = font(14);
    const float block = title_font->FontSize + 2.0f + subtitle_font->FontSize;
    const float top = min.y + (height - block) * 0.5f;
    draw->AddText(title_font, 26, ImVec2(min.x + 90, top), title_colour, tile.title);
    draw->AddText(subtitle_font, 14, ImVec2(min.x + 90, top + title_font->FontSize + 2.0f), subtitle_colour,
                  tile.subtitle);
    return clicked;
}

void draw_recent_header() {
    text("RECENT", 12, palette::kWeakText, Weight::Bold);
    space(8 - ImGui::GetStyle().ItemSpacing.y);
    // The filter pills; "All" until the recent list gives them more to do.
    const char* pills[] = {"All", "Received", "Sent"};
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* f = font(13);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) ImGui::SameLine(0, 8);
        const float width = f->CalcTextSizeA(13, FLT_MAX, 0, pills[i]).x + 24.0f;
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 max(min.x + width, min.y + 30);
        ImGui::PushID(i);
        ImGui::InvisibleButton("##pill", ImVec2(width, 30));
        ImGui::PopID();
        const bool selected = i == 0;
        const bool hovered = ImGui::IsItemHovered();
        draw->AddRectFilled(min, max, selected ? palette::kAccent : hovered ? palette::kFaint : palette::kWindow, 15.0f);
        draw->AddRect(min, max, selected ? palette::kAccent : palette::kOutline, 15.0f, 0, 1.0f);
        const ImVec2 label = f->CalcTextSizeA(13, FLT_MAX, 0, pills[i]);
        draw->AddText(f, 13, ImVec2(min.x + 12, min.y + (30 - label.y) * 0.5f),
                      selected ? palette::kOnAccent : palette::kText, pills[i]);
    }
}

}  // namespace

void draw_home_screen(AppState& state) {
    ScrollArea scroll("##home");
    CentredColumn column;
    space(12);
    text("Move files between devices.", 26, palette::kText, Weight::Bold);
    text("Codes on a screen, or this Wi-Fi. Never the internet.", 15, palette::kWeakText);
    space(18 - ImGui::GetStyle().ItemSpacing.y);

    const Tile send{"##send", "↗", "Send", "Files, a folder, or text", true};
    const Tile receive{"##receive", "↙", "Receive", "Point the camera at the other screen", false};
    const float width = column.width();
    bool send_clicked, receive_clicked;
    if (width >= 700.0f) {
        const float tile_width = (width - 16.0f) * 0.5f;
        send_clicked = draw_tile(send, tile_width);
        ImGui::SameLine(0, 16);
        receive_clicked = draw_tile(receive, tile_width);
    } else {
        send_clicked = draw_tile(send, width);
        receive_clicked = draw_tile(receive, width);
    }
    if (send_clicked) state.send().open_pick();
    if (receive_clicked) state.receive().start();

    space(24 - ImGui::GetStyle().ItemSpacing.y);
    draw_recent_header();
    if (state.recent().items().empty()) {
        space(6);
        wrapped_text("Nothing yet. What you send and receive shows up here, with a preview.", 14, palette::kWeakText);
    } else {
        for (const auto& item : state.recent().items()) text(item.title, 15, palette::kText);
    }
}

}  // namespace glint::desktop
