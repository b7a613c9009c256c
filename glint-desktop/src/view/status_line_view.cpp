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
    const float wrap = std::max(1.0f, width - 2 * margin_x);
    const ImVec2 extent = f->CalcTextSizeA(size, FLT_MAX, wrap, text.c_str());
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + extent.y + 2 * margin_y);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, to_u32(colours.fill), 12.0f);
    draw->AddRect(min, max, to_u32(colours.outline), 12.0f, 0, 1.0f);
    draw->AddText(f, size, ImVec2(min.x + margin_x, min.y + margin_y), palette::kText, text.c_str(), nullptr, wrap);
    ImGui::Dummy(ImVec2(width, max.y - min.y));
    space(8.0f - ImGui::GetStyle().ItemSpacing.y);
}

}  // namespace glint::desktop
