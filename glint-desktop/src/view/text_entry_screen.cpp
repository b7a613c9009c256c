#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "glint/base/utf8_text.hpp"
#include "view/keyboard_focus.hpp"
#include "view/screens.hpp"
#include "view/theme.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

void draw_text_entry_screen(AppState& state) {
    CentredColumn column;
    const float width = column.width();
    const float left = ImGui::GetCursorPosX();
    ImGui::BeginGroup();
    text("Paste", 26, palette::kText, Weight::Bold);
    text("Links stay as text. Nothing is fetched.", 15, palette::kWeakText);
    ImGui::EndGroup();
    ImGui::SameLine(left + std::max(0.0f, width - 200));
    const bool has_text = !utf8::trim(state.send().composed_text()).empty();
    if (primary_button("Continue", 200, nullptr, has_text)) state.send().start_prepare_text();
    space(10);

    std::string composed = state.send().composed_text();
    ImGui::PushStyleColor(ImGuiCol_FrameBg, palette::kDeep);
    const float height = std::max(ImGui::GetContentRegionAvail().y - 12, 160.0f);
    ImGui::SetNextItemWidth(width);
    if (composed.empty()) {
        // The hint, drawn where the first line of the field goes.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::GetForegroundDrawList()->AddText(ImVec2(at.x + 10, at.y + 8), palette::kWeakText, "Paste or type here");
    }
    // The field takes the keys whenever nothing else is being used and Tab
    // has not taken the keyboard to another control.
    if (keyboard_focus::before_text_field("##composed") && !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
    if (ImGui::InputTextMultiline("##composed", &composed, ImVec2(width, height))) {
        state.send().set_composed_text(std::move(composed));
    }
    keyboard_focus::after_text_field(true);
    ImGui::PopStyleColor();
}

}  // namespace glint::desktop
