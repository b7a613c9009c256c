/*
 * Draws a status as a rounded box across the current width, sized to the wrapped text, with a
 * spinner at the left while the status is busy. The box is drawn straight onto the window's draw
 * list, then a Dummy claims its space in the layout.
 */
#include "view/status_line_view.hpp"

#include <cfloat>
#include <string>

#include "state/status_line.hpp"
#include "view/theme.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

namespace {

ImU32 to_u32(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

}  // namespace

void draw_status_line(const Status& status) {
    if (status.empty()) return;
    const StatusColours colours = status_colours(status.kind);
    const float width = ImGui::GetContentRegionAvail().x;
    constexpr float margin_x = 14.0f, margin_y = 8.0f, size = 15.0f;
    ImFont* f = font(size);
    const std::string& text = status.text;
    const bool busy = status.kind == StatusClass::Busy;
    // A busy status moves the text right by the spinner's width plus a gap: 14 + 15 + 8 = 37
    // points.
    const float text_left = margin_x + (busy ? size + 8.0f : 0.0f);
    const float wrap = std::max(1.0f, width - text_left - margin_x);
    // The wrapped text height sets the box height, so long messages grow the box downward.
    const ImVec2 extent = f->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str());
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + extent.y + 2 * margin_y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, to_u32(colours.fill), 12.0f);
    draw->AddRect(min, max, to_u32(colours.outline), 12.0f, 0, 1.0f);
    if (busy)
        draw_spinner(draw, ImVec2(min.x + margin_x + size * 0.5f, min.y + margin_y + f->FontSize * 0.5f), size * 0.4f,
                     palette::kText);
    draw->AddText(f, size, ImVec2(min.x + text_left, min.y + margin_y), palette::kText, text.c_str(), nullptr, wrap);
    // Draw-list shapes do not move the cursor; the Dummy makes the layout step past the box.
    ImGui::Dummy(ImVec2(width, max.y - min.y));
    // Subtracts the item spacing that follows the Dummy; with apply_theme's spacing of 12 this is
    // space(-4), leaving a gap of 8 points.
    space(8.0f - ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace glint::desktop
