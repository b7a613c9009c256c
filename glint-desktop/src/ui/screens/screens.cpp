/*
 * Chooses what the central panel shows for the current screen and draws the shared page heading: a
 * large bold title from screen_title, followed by a wrapped subtitle on the pick, text-entry and
 * help screens. draw_screen switches on state.screen(). The Ready screen shows a Preparing note
 * until state.prepared() is true. The settings, help and ready pages use a scrolled column, and
 * the other pages use a plain centred column. The codes screen only offers a Back button at a
 * fixed corner.
 */
#include "ui/screens/screens.hpp"

#include "ui/draw/theme.hpp"
#include "ui/draw/widgets.hpp"

namespace glint::desktop {

namespace {

// The line under a page's title, where the page has one.
std::string_view page_subtitle(Screen screen) {
    switch (screen) {
        case Screen::Pick: return "Pick files, a folder, or paste text. Then choose codes or Wi-Fi.";
        case Screen::TextEntry: return "Links stay as text. Nothing is fetched.";
        case Screen::HelpPage: return "How Glintpost works, and how to get the best from it.";
        // Every other screen gets an empty view, which draw_page_heading takes to mean no subtitle
        // line.
        default: return "";
    }
}

void draw_column_page(AppState& state) {
    CentredColumn column;
    draw_page_heading(state.screen());
}

void draw_scrolled_column_page(AppState& state) {
    ScrollArea scroll("##page");
    // The column is declared after the scroll area, so it is made inside it and destroyed before
    // it.
    CentredColumn column;
    draw_page_heading(state.screen());
}

void draw_preparing() {
    CentredColumn column;
    space(12);
    text("Preparing…", 15, palette::weak_text);
}

void draw_codes(AppState& state) {
    // The code display fills this panel; until it does, a way back.
    ImGui::SetCursorPos(ImVec2(24, 24));
    if (secondary_button("Back##codes")) state.go_back();
}

}  // namespace

void draw_page_heading(Screen screen) {
    space(12);
    text(screen_title(screen), 26, palette::text, Weight::Bold);
    if (const auto line = page_subtitle(screen); !line.empty()) wrapped_text(line, 15, palette::weak_text);
}

void draw_screen(AppState& state) {
    switch (state.screen()) {
        case Screen::Home: draw_home(state); return;
        case Screen::Codes: draw_codes(state); return;
        case Screen::Ready:
            if (!state.prepared()) {
                draw_preparing();
                return;
            }
            draw_scrolled_column_page(state);
            return;
        case Screen::SettingsPage:
        case Screen::HelpPage: draw_scrolled_column_page(state); return;
        case Screen::Receive:
        case Screen::WifiWaiting:
        case Screen::WifiSending:
        case Screen::Pick:
        case Screen::TextEntry:
        case Screen::Received:
        case Screen::Unlock: draw_column_page(state); return;
    }
}

}  // namespace glint::desktop
