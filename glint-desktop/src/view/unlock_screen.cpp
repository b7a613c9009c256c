/*
 * Draws the prompt for a password-protected receive. The password itself lives in ReceiveFlow:
 * each frame password_field copies it into a fixed buffer for the text field, writes any change
 * back, then zeroes the buffer. Unlocking starts from the button, or from Enter while no unlock is
 * running, and Cancel goes back home.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include <imgui.h>

#include "view/keyboard_focus.hpp"
#include "view/screens.hpp"
#include "view/widget_map.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

namespace {

constexpr float kRowWidest = 420.0f;
constexpr float kFieldHeight = 40.0f;
constexpr ImU32 kMessage = palette::rgb(240, 113, 113);
// Longer stored passwords are cut to this many bytes in the field; the buffer has one more byte so
// the text always ends in a zero.
constexpr std::size_t kLongestPassword = 1024;

// The password field; true when Enter was pressed in it.
bool password_field(ReceiveFlow& receive, float width) {
    std::array<char, kLongestPassword + 1> buffer{};
    const std::string& typed = receive.unlock_password();
    // The buffer starts zeroed, so copying at most kLongestPassword bytes leaves it terminated.
    std::memcpy(buffer.data(), typed.data(), std::min(typed.size(), kLongestPassword));
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
    // Masked unless the user chose Show.
    if (!receive.unlock_shown()) flags |= ImGuiInputTextFlags_Password;
    ImGui::PushFont(font(15));
    // Vertical padding (40 - 15) / 2 = 12.5 makes the 15-point field 40 points high.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12, (kFieldHeight - 15) * 0.5f));
    ImGui::SetNextItemWidth(width);
    // The field takes the keys whenever nothing else is being used and Tab
    // has not taken the keyboard to another control.
    if (keyboard_focus::before_text_field("##unlock-password") && !ImGui::IsAnyItemActive()) {
        ImGui::SetKeyboardFocusHere();
    }
    const bool entered = ImGui::InputTextWithHint("##unlock-password", "Password", buffer.data(), buffer.size(), flags);
    keyboard_focus::after_text_field();
    widget_map::note("Password");
    ImGui::PopStyleVar();
    ImGui::PopFont();
    const std::string now(buffer.data());
    // Written back only when the text differs, so an idle frame leaves the flow alone.
    if (now != typed) receive.set_unlock_password(now);
    // The password does not stay behind in this frame's memory.
    std::fill(buffer.begin(), buffer.end(), '\0');
    return entered;
}

}  // namespace

void draw_unlock_screen(AppState& state) {
    ReceiveFlow& receive = state.receive();
    CentredColumn column;
    // The title and the form share one centred row.
    const float row = std::min(column.width(), kRowWidest);
    // For example, a 1040-point column gives a 420-point row indented by 310.
    const float row_indent = std::max(0.0f, (column.width() - row) * 0.5f);
    const float row_x = ImGui::GetCursorPosX() + row_indent;
    space(12);
    ImGui::SetCursorPosX(row_x);
    text("Password needed", 26, palette::kText, Weight::Bold);
    ImGui::SetCursorPosX(row_x);
    text("This was sent with a password.", 15, palette::kWeakText);
    space(14);
    ImGui::SetCursorPosX(row_x);
    // Leaves 90 points for the Show or Hide button and the 10-point gap before it.
    const bool entered = password_field(receive, row - 90);
    ImGui::SameLine(0, 10);
    if (secondary_button(receive.unlock_shown() ? "Hide##unlock" : "Show##unlock")) {
        receive.set_unlock_shown(!receive.unlock_shown());
    }
    if (!receive.unlock_message().empty()) {
        ImGui::SetCursorPosX(row_x);
        text(receive.unlock_message(), 14, kMessage);
    }
    space(10);
    ImGui::SetCursorPosX(row_x);
    const bool busy = receive.unlock_busy();
    const bool enabled = !busy && !receive.unlock_password().empty();
    const bool pressed = primary_button(busy ? "Unlocking…##unlock" : "Unlock##unlock", row, nullptr, enabled);
    // The button is off while busy or empty; Enter in the field counts only while no unlock is
    // running.
    if ((pressed || (entered && !busy))) receive.start_unlock();
    space(4);
    ImGui::SetCursorPosX(row_x);
    if (secondary_button("Cancel##unlock")) state.go_home();
}

}  // namespace glint::desktop
