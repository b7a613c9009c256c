/*
 * Draws the round help button at the cursor. An invisible square of kHelpButtonSize takes the
 * click and keyboard focus. A filled circle with an outline and a centred bold question mark is
 * painted over it, with hover turning the fill faint and the outline accent. A press, by mouse or
 * keyboard, opens Help at the given topic.
 */
#include "view/help_button.hpp"
#include "view/keyboard_focus.hpp"

#include <cfloat>
#include <cmath>

#include <fmt/format.h>

#include <imgui.h>

#include "view/theme.hpp"
#include "view/widget_map.hpp"

namespace glint::desktop {

void help_button(AppState& state, const char* topic) {
    constexpr float kSize = kHelpButtonSize;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::PushID("help-button");
    // The topic is pushed under a fixed prefix, so several "##help" buttons on one page get
    // distinct IDs.
    ImGui::PushID(topic);
    bool pressed = ImGui::InvisibleButton("##help", ImVec2(kSize, kSize));
    pressed = keyboard_focus::last_item(kSize * 0.5f) || pressed;
    ImGui::PopID();
    ImGui::PopID();
    widget_map::note(fmt::format("? {}", topic));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("Help");
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 centre(min.x + kSize * 0.5f, min.y + kSize * 0.5f);
    draw->AddCircleFilled(centre, kSize * 0.5f, hovered ? palette::kFaint : palette::kWindow);
    draw->AddCircle(centre, kSize * 0.5f - 0.5f, hovered ? palette::kAccent : palette::kOutline, 0, 1.0f);
    ImFont* f = font(15, Weight::Bold);
    const ImVec2 extent = f->CalcTextSizeA(15, FLT_MAX, 0.0f, "?");
    draw->AddText(f, 15, ImVec2(std::floor(centre.x - extent.x * 0.5f), std::floor(centre.y - extent.y * 0.5f)),
                  palette::kAccent, "?");
    if (pressed) state.open_help(topic);
}

}  // namespace glint::desktop
