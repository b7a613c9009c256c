/*
 * Draws the centred card that asks whether to accept a nearby Wi-Fi send. It reads the selected
 * peer, the typed PIN and any PIN message from WifiState, and hands edits, Accept and Decline back
 * to it. The card is rebuilt every frame from that state, so the field always shows what code_text
 * holds rather than keeping text of its own.
 */
#include <string>

#include <fmt/format.h>

#include "glint/app/terminal_text.hpp"

#include "view/keyboard_focus.hpp"
#include "view/widget_map.hpp"
#include "view/widgets.hpp"
#include "view/wifi_panels.hpp"

namespace glint::desktop {

namespace {

constexpr float kPromptWidth = 420.0f;
constexpr float kCodeFieldWidth = 80.0f;
constexpr ImU32 kPinMessage = palette::rgb(240, 113, 113);

// The code field takes digits only.
int digits_only(ImGuiInputTextCallbackData* data) { return data->EventChar >= '0' && data->EventChar <= '9' ? 0 : 1; }

}  // namespace

void draw_wifi_receive_prompt(AppState& state) {
    WifiState& wifi = state.wifi();
    const auto& peer = wifi.selected();
    // With no selected peer there is no card; returning before the pushes below keeps ImGui's
    // style stacks balanced.
    if (!peer) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The 0.5 pivot puts the card's centre, not its corner, on the viewport's centre, and
    // ImGuiCond_Always re-centres it on every frame, for example after a resize.
    ImGui::SetNextWindowPos(
        ImVec2(viewport->Pos.x + viewport->Size.x * 0.5f, viewport->Pos.y + viewport->Size.y * 0.5f), ImGuiCond_Always,
        ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(kPromptWidth, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, palette::kWindow);
    ImGui::PushStyleColor(ImGuiCol_Border, palette::kOutline);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 18));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 16.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::Begin("##wifi-prompt", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_AlwaysAutoResize | keyboard_focus::kWindowFlags);
    ImGui::PushTextWrapPos(kPromptWidth - 20.0f);
    text(fmt::format("{} is sending on this Wi-Fi", app::shown_peer_name(peer->name)), 17, palette::kText);
    ImGui::PopTextWrapPos();
    space(12);
    text("PIN", 15, palette::kWeakText);
    ImGui::SameLine();
    // Five bytes hold up to four digits and the terminating zero. The zero-initialised array
    // supplies that zero, because copy() writes none.
    char code[5] = {};
    const std::string& current = wifi.code_text();
    current.copy(code, std::min<std::size_t>(current.size(), 4));
    ImGui::SetNextItemWidth(kCodeFieldWidth);
    keyboard_focus::before_text_field("##wifi-code");
    // InputText returns true only on frames where the text changed, so the state hears of each
    // edit once; the buffer size caps the field at four characters.
    if (ImGui::InputText("##wifi-code", code, sizeof code, ImGuiInputTextFlags_CallbackCharFilter, digits_only)) {
        wifi.set_code_text(code);
    }
    keyboard_focus::after_text_field();
    widget_map::note("PIN");
    if (!wifi.pin_message().empty()) wrapped_text(wifi.pin_message(), 15, kPinMessage);
    space(4);
    if (secondary_button("Accept")) wifi.start_receive();
    ImGui::SameLine();
    if (secondary_button("Decline")) wifi.decline();
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
}

}  // namespace glint::desktop
