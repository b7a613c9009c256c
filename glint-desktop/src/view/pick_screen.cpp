/*
 * Draws the first send page: a heading, three clickable cards for Files, Folder and Paste, and a
 * drop tip. Each card takes a mouse click or a keyboard press through keyboard_focus. The loop
 * keeps the index of the card pressed this frame, and the matching send-flow action runs once
 * after the whole row is drawn. Files and Folder are dimmed while a file dialog is open, and Paste
 * stays usable.
 */
#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "view/keyboard_focus.hpp"
#include "view/page_heading.hpp"
#include "view/screens.hpp"
#include "view/theme.hpp"
#include "view/widget_map.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

namespace {

// The id is the invisible button's label, so it must be unique among the cards; the other texts
// are only drawn.
struct Card {
    const char* id;
    const char* glyph;
    const char* title;
    const char* subtitle;
};

// A card is dimmed and does nothing while `enabled` is false (its dialog is open).
bool draw_card(const Card& card, float width, bool enabled) {
    // The card's layout is fixed at 176 points tall: icon box from 26 to 74, title at 92, subtitle
    // at 126.
    constexpr float height = 176.0f, rounding = 18.0f;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + height);
    ImGui::BeginDisabled(!enabled);
    bool clicked = ImGui::InvisibleButton(card.id, ImVec2(width, height));
    // last_item is evaluated first so the card is always entered in the Tab order, even on a frame
    // when the mouse already clicked it.
    clicked = keyboard_focus::last_item(18.0f) || clicked;
    ImGui::EndDisabled();
    widget_map::note(card.title);
    const bool hovered = enabled && ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, hovered ? palette::kFaint : palette::kWindow, rounding);
    draw->AddRect(min, max, hovered ? palette::kAccent : palette::kOutline, rounding, 0, 1.0f);

    const float centre = min.x + width * 0.5f;
    const ImVec2 icon_min(centre - 24, min.y + 26), icon_max(centre + 24, min.y + 74);
    draw->AddRectFilled(icon_min, icon_max, palette::kFaint, 12.0f);
    ImFont* glyph_font = font(26, Weight::Bold);
    const ImVec2 glyph = glyph_font->CalcTextSizeA(26, FLT_MAX, 0, card.glyph);
    // Centring on min.y + 50 puts the glyph in the middle of the icon box, which runs from 26 to
    // 74.
    draw->AddText(glyph_font, 26, ImVec2(centre - glyph.x * 0.5f, min.y + 50 - glyph.y * 0.5f), palette::kAccent,
                  card.glyph);
    ImFont* title_font = font(22, Weight::Bold);
    const ImVec2 title = title_font->CalcTextSizeA(22, FLT_MAX, 0, card.title);
    draw->AddText(title_font, 22, ImVec2(centre - title.x * 0.5f, min.y + 92), palette::kText, card.title);
    ImFont* sub_font = font(13);
    const ImVec2 sub = sub_font->CalcTextSizeA(13, FLT_MAX, 0, card.subtitle);
    draw->AddText(sub_font, 13, ImVec2(centre - sub.x * 0.5f, min.y + 126), palette::kWeakText, card.subtitle);
    // The translucent cover is drawn last so it dims the card's fill, icon and texts alike.
    if (!enabled) draw->AddRectFilled(min, max, palette::rgb(20, 27, 35, 150), rounding);  // kWindow, see-through
    return clicked;
}

}  // namespace

void draw_pick_screen(AppState& state) {
    CentredColumn column;
    space(8);
    text("What do you want to send?", 26, palette::kText, Weight::Bold);
    text("Pick files, a folder, or paste text. Then choose codes or Wi-Fi.", 15, palette::kWeakText);
    space(20 - ImGui::GetStyle().ItemSpacing.y);

    const Card cards[] = {{"##files", "▤", "Files", "One or more files"},
                          {"##folder", "▣", "Folder", "A whole folder. Junk is skipped."},
                          {"##paste", "¶", "Paste", "Text, Markdown, or a link"}};
    // The 32 is the two 16-point gaps between cards. A 800-point column gives (800 - 32) / 3 = 256
    // per card; below 482 points each card stays at 150 and the row runs wider than the column.
    const float width = std::max(150.0f, (column.width() - 32) / 3);
    const bool dialog_open = state.send().file_dialog_open();
    int clicked = -1;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) ImGui::SameLine(0, 16);
        // The Paste card, index 2, stays enabled while the file dialog is open; the other two are
        // disabled.
        if (draw_card(cards[i], width, i == 2 || !dialog_open)) clicked = i;
    }
    space(12 - ImGui::GetStyle().ItemSpacing.y);
    text("Tip: drop files anywhere on this window.", 13, palette::kWeakText);

    SystemServices& services = state.services();
    switch (clicked) {
        case 0: state.send().open_file_dialog(false); break;
        case 1: state.send().open_file_dialog(true); break;
        // Without a clipboard service the text entry opens with nullopt instead of clipboard text.
        case 2: state.send().open_text_entry(services.clipboard ? services.clipboard->get_text() : std::nullopt); break;
        default: break;
    }
}

}  // namespace glint::desktop
