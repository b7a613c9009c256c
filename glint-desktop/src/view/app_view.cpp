/*
 * Lays out the whole window each frame: an optional top bar across the viewport, then a central
 * panel below it that shows the current screen. draw_app first applies the theme and begins the
 * keyboard-focus frame. It then picks the panel's fill and margin from the screen, draws the
 * status line except on the codes and receive screens, and lets the screen draw. Only after that
 * are Enter and Escape handed to the state, so a page's own widgets see the keys first. The codes
 * screen gets no top bar and a white panel filling the window.
 */
#include "view/app_view.hpp"
#include "view/keyboard_focus.hpp"

#include <imgui_internal.h>

#include "view/screens.hpp"
#include "view/status_line_view.hpp"
#include "view/theme.hpp"
#include "view/widget_map.hpp"
#include "view/widgets.hpp"
#include "view/wifi_panels.hpp"

namespace glint::desktop {

namespace {

// Panels are fixed, undecorated, kept out of saved settings, and never raised or focused when they
// appear, so the top bar and central panel keep their order. The keyboard-focus window flags are
// added to every panel.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoFocusOnAppearing | keyboard_focus::kWindowFlags;

constexpr float kTopBarMarginX = 20.0f;
constexpr float kTopBarMarginY = 12.0f;
constexpr float kTopBarContentHeight = 48.0f;
// Content plus a margin above and below: 48 + 2 × 12 = 72 points, which is also where the central
// panel starts.
constexpr float kTopBarHeight = kTopBarContentHeight + 2 * kTopBarMarginY;

// Opens a borderless panel window at a fixed place with a margin and fill.
bool begin_panel(const char* name, ImVec2 pos, ImVec2 size, ImVec2 margin, ImU32 fill) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    // These style values are read when the window begins, so they are popped right after Begin;
    // widgets inside the panel still use the normal style.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margin);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
    const bool open = ImGui::Begin(name, nullptr, kPanelFlags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return open;
}

void draw_wordmark() {
    ImFont* f = font(24, Weight::Bold);
    const float height = f->FontSize;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Centres the words in the 48-point content height; with a font size of 24 they start (48 −
    // 24) / 2 = 12 points below the cursor.
    const float y = pos.y + (kTopBarContentHeight - height) * 0.5f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float glint_width = f->CalcTextSizeA(24, FLT_MAX, 0, "Glint").x;
    const float post_width = f->CalcTextSizeA(24, FLT_MAX, 0, "post").x;
    draw->AddText(f, 24, ImVec2(pos.x, y), palette::kText, "Glint");
    draw->AddText(f, 24, ImVec2(pos.x + glint_width, y), palette::kAccent, "post");
    // Reserves the combined width of both words and the full content height, so the next item
    // placed with SameLine lands after the wordmark.
    ImGui::Dummy(ImVec2(glint_width + post_width, kTopBarContentHeight));
}

void draw_top_bar(AppState& state, float width) {
    begin_panel("##top-bar", ImVec2(0, 0), ImVec2(width, kTopBarHeight), ImVec2(kTopBarMarginX, kTopBarMarginY),
                palette::kBackground);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 12));
    if (state.screen() != Screen::Home) {
        if (secondary_button("Back")) state.go_back();
        ImGui::SameLine();
    }
    draw_wordmark();

    const float settings_width = secondary_button_width("Settings");
    const float help_width = secondary_button_width("Help");
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Places Help and Settings flush with the right edge: the x is right − Settings width − 14 −
    // Help width. The 14 matches the item spacing pushed above.
    ImGui::SameLine(right - settings_width - 14.0f - help_width);
    if (secondary_button("Help", state.screen() == Screen::HelpPage)) state.open_help(std::nullopt);
    ImGui::SameLine();
    if (secondary_button("Settings", state.screen() == Screen::SettingsPage)) state.open_settings();
    ImGui::PopStyleVar();
    ImGui::End();
}

ImVec2 panel_margin(Screen screen) {
    switch (screen) {
        // No padding on the codes screen lets the code image use the whole panel; the receive
        // screen gets a tighter margin than the rest.
        case Screen::Codes: return ImVec2(0, 0);
        case Screen::Receive: return ImVec2(16, 8);
        default: return ImVec2(24, 12);
    }
}

void draw_screen(AppState& state) {
    switch (state.screen()) {
        case Screen::Home: draw_home_screen(state); return;
        case Screen::Pick: draw_pick_screen(state); return;
        case Screen::TextEntry: draw_text_entry_screen(state); return;
        case Screen::Ready: draw_ready_screen(state); return;
        case Screen::Codes: draw_codes_screen(state); return;
        case Screen::WifiWaiting: draw_wifi_waiting_screen(state); return;
        case Screen::WifiSending: draw_wifi_sending_screen(state); return;
        case Screen::Receive: draw_receive_screen(state); return;
        case Screen::Received: draw_received_screen(state); return;
        case Screen::SettingsPage: draw_settings_screen(state); return;
        case Screen::HelpPage: draw_help_screen(state); return;
        case Screen::Unlock: draw_unlock_screen(state); return;
    }
}

// Enter for the page's main action and Escape for Back, after the page has
// had its chance at the keys.
void take_page_keys(AppState& state) {
    // Enter goes to the page only when keyboard_focus says it is meant for the page. Escape is
    // checked only when Enter was not, and is read without key repeat.
    if (keyboard_focus::enter_is_for_the_page()) {
        state.enter_pressed();
    } else if (ImGui::IsKeyPressedMap(ImGuiKey_Escape, false)) {
        state.escape_pressed();
    }
}

}  // namespace

void draw_app(AppState& state) {
    apply_theme();
    keyboard_focus::begin_frame();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Screen screen = state.screen();
    float top = 0.0f;
    if (screen != Screen::Codes) {
        draw_top_bar(state, viewport->Size.x);
        top = kTopBarHeight;
    }

    const ImU32 fill = screen == Screen::Codes ? palette::kWhite : palette::kBackground;
    begin_panel("##central", ImVec2(0, top), ImVec2(viewport->Size.x, viewport->Size.y - top), panel_margin(screen),
                fill);
    if (screen != Screen::Codes && screen != Screen::Receive) draw_status_line(state.status());
    draw_screen(state);
    ImGui::End();
    // Reads state.screen() again rather than the value from the start, because drawing the screen
    // may have moved to another one.
    if (state.screen() == Screen::Receive) draw_wifi_receive_prompt(state);
    take_page_keys(state);
    widget_map::end_frame();
}

}  // namespace glint::desktop
