/*
 * Keeps the window's single keyboard focus in a function-local Focus object. begin_frame must run
 * before any control is drawn: it turns the previous frame's drawn IDs into the Tab order, moves
 * or clears the focus, and resets the per-frame flags. Controls, sliders and text fields then add
 * their IDs as they draw, and only the one matching the focused ID draws the ring and reads its
 * keys. enter_is_for_the_page sees Enter as taken only when a control drawn before it in the same
 * frame took it.
 */
#include "view/keyboard_focus.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include <imgui_internal.h>

#include "view/theme.hpp"

namespace glint::desktop::keyboard_focus {

namespace {

struct Focus {
    std::vector<ImGuiID> drawn;  // this frame's controls, in drawing order
    std::vector<ImGuiID> last_drawn;
    // Zero means nothing has the focus; a click sets it back to zero, and the next Tab then starts
    // from one end of the order.
    ImGuiID focused = 0;
    bool ring = false;  // shown after Tab, hidden after a click
    bool moved = false;  // Tab moved the focus in this frame
    bool enter_taken = false;
};

// The one window's focus; drawing happens on the window thread only.
Focus& focus() {
    static Focus state;
    return state;
}

bool pressed(ImGuiKey key) { return ImGui::IsKeyPressedMap(key, false); }

bool enter_pressed() { return pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeyPadEnter); }

void draw_ring(ImVec2 min, ImVec2 max, float rounding, ImU32 colour) {
    constexpr float kGap = 3.0f;
    ImGui::GetWindowDrawList()->AddRect(ImVec2(min.x - kGap, min.y - kGap), ImVec2(max.x + kGap, max.y + kGap), colour,
                                        rounding + kGap, 0, 2.0f);
}

// A control Tab has just moved to is scrolled into view: a long page's
// ring must not land below its fold.
void bring_into_view(ImVec2 min, ImVec2 max) {
    if (focus().moved) ImGui::ScrollToRect(ImGui::GetCurrentWindow(), ImRect(min, max));
}

}  // namespace

void begin_frame() {
    Focus& f = focus();
    // Tab walks the order recorded in the previous frame, because this frame's controls have not
    // been drawn yet.
    f.last_drawn.swap(f.drawn);
    f.drawn.clear();
    f.moved = false;
    f.enter_taken = false;
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        f.ring = false;
        f.focused = 0;
    }
    if (!pressed(ImGuiKey_Tab) || ImGui::GetIO().KeyCtrl || f.last_drawn.empty()) return;
    const std::size_t count = f.last_drawn.size();
    const bool backwards = ImGui::GetIO().KeyShift;
    const auto at = std::ranges::find(f.last_drawn, f.focused);
    // With four controls, forward from index 3 gives (3+1)%4 = 0 and backward from index 0 gives
    // (0+4-1)%4 = 3. A focus that is not in the list starts at the first control, or at the last
    // with Shift.
    std::size_t next = backwards ? count - 1 : 0;
    if (at != f.last_drawn.end()) {
        const auto index = static_cast<std::size_t>(at - f.last_drawn.begin());
        next = backwards ? (index + count - 1) % count : (index + 1) % count;
    }
    f.focused = f.last_drawn[next];
    f.ring = true;
    f.moved = true;
    // A field being typed in gives up the keys; the next control has them.
    ImGui::ClearActiveID();
}

bool control(ImGuiID id, ImVec2 min, ImVec2 max, float rounding, bool enabled, ImU32 ring) {
    // Disabled controls are not recorded, so Tab skips over them.
    if (!enabled) return false;
    Focus& f = focus();
    f.drawn.push_back(id);
    if (!f.ring || f.focused != id) return false;
    bring_into_view(min, max);
    draw_ring(min, max, rounding, ring);
    const bool enter = enter_pressed();
    // Marking Enter keeps the page's main action from firing on the same key press; Space is not
    // marked.
    if (enter) f.enter_taken = true;
    return enter || pressed(ImGuiKey_Space);
}

bool last_item(float rounding, bool enabled, ImU32 ring) {
    return control(ImGui::GetItemID(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), rounding, enabled, ring);
}

int slider_step(float rounding) {
    Focus& f = focus();
    const ImGuiID id = ImGui::GetItemID();
    f.drawn.push_back(id);
    if (!f.ring || f.focused != id) return 0;
    bring_into_view(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    draw_ring(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), rounding, palette::kText);
    if (ImGui::IsKeyPressedMap(ImGuiKey_LeftArrow, true)) return -1;
    if (ImGui::IsKeyPressedMap(ImGuiKey_RightArrow, true)) return 1;
    return 0;
}

bool before_text_field(const char* label) {
    Focus& f = focus();
    // This ID is built from the label in the current ID stack, so it matches the field's item ID
    // only when the field is drawn right after with the same label.
    const ImGuiID id = ImGui::GetID(label);
    f.drawn.push_back(id);
    if (f.moved && f.focused == id) {
        ImGui::SetKeyboardFocusHere();
        return false;
    }
    return f.focused == 0 || f.focused == id;
}

void after_text_field(bool multiline) {
    Focus& f = focus();
    const ImGuiID id = ImGui::GetItemID();
    if (ImGui::IsItemActive()) {
        f.focused = id;
        if (multiline) f.enter_taken = true;
    }
    if (f.ring && f.focused == id)
        draw_ring(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), kWidgetRounding, palette::kText);
}

bool enter_is_for_the_page() { return !focus().enter_taken && enter_pressed(); }

}  // namespace glint::desktop::keyboard_focus
