/*
 * Draws the home screen: a heading, two large tiles for sending and receiving, and the recent
 * list, all in a scrolled centred column. The tiles sit side by side when the column is at least
 * 700 points wide and stack otherwise. A click on them opens picking or starts receiving. The
 * recent list first uploads waiting thumbnails and draws the filter pills. It then draws one row
 * per item that passes the filter, each with its own buttons. Opening an item or sending it again
 * stops the list there.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "state/recent_texts.hpp"
#include "view/keyboard_focus.hpp"
#include "view/recent_textures.hpp"
#include "view/screens.hpp"
#include "view/theme.hpp"
#include "view/widget_map.hpp"
#include "view/widgets.hpp"
#include "window/texture_store.hpp"

namespace glint::desktop {

namespace {

// One home tile's text and look: id is the ImGui button ID, and primary picks the filled accent
// style.
struct Tile {
    const char* id;
    const char* glyph;
    const char* title;
    const char* subtitle;
    bool primary;
};

bool draw_tile(const Tile& tile, float width) {
    constexpr float height = 112.0f, rounding = 18.0f;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + height);
    bool clicked = ImGui::InvisibleButton(tile.id, ImVec2(width, height));
    // The tile's rounding goes to keyboard_focus with the item, and a keyboard press counts as a
    // click.
    clicked = keyboard_focus::last_item(rounding) || clicked;
    widget_map::note(tile.title);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* draw = ImGui::GetWindowDrawList();

    ImU32 title_colour = palette::kText, subtitle_colour = palette::kWeakText;
    // The primary tile is filled with the accent colour and uses dark text. Others get the window
    // fill and an outline that turns accent on hover.
    if (tile.primary) {
        draw->AddRectFilled(min, max, hovered ? palette::kAccentHovered : palette::kAccent, rounding);
        title_colour = palette::rgb(18, 20, 26);
        subtitle_colour = palette::rgb(61, 68, 80);
    } else {
        draw->AddRectFilled(min, max, hovered ? palette::kFaint : palette::kWindow, rounding);
        draw->AddRect(min, max, hovered ? palette::kAccent : palette::kOutline, rounding, 0, 1.0f);
    }

    // The icon: a glyph in a 44-point rounded square centred 50 points from the left.
    const ImVec2 centre(min.x + 50.0f, min.y + height * 0.5f);
    const ImVec2 icon_min(centre.x - 22, centre.y - 22), icon_max(centre.x + 22, centre.y + 22);
    draw->AddRectFilled(icon_min, icon_max, tile.primary ? palette::rgb(18, 20, 26, 36) : palette::kFaint, 12.0f);
    ImFont* glyph_font = font(26, Weight::Bold);
    const ImVec2 glyph = glyph_font->CalcTextSizeA(26, FLT_MAX, 0, tile.glyph);
    draw->AddText(glyph_font, 26, ImVec2(centre.x - glyph.x * 0.5f, centre.y - glyph.y * 0.5f),
                  tile.primary ? palette::kOnAccent : palette::kAccent, tile.glyph);

    // Title (26) and subtitle (14) as one block centred vertically, 90 points in.
    ImFont* title_font = font(26, Weight::Bold);
    ImFont* subtitle_font = font(14);
    // Title size, a 2-point gap, then subtitle size. With sizes of 26 and 14 that is 42, so the
    // block starts (112 − 42) / 2 = 35 points down.
    const float block = title_font->FontSize + 2.0f + subtitle_font->FontSize;
    const float top = min.y + (height - block) * 0.5f;
    draw->AddText(title_font, 26, ImVec2(min.x + 90, top), title_colour, tile.title);
    draw->AddText(subtitle_font, 14, ImVec2(min.x + 90, top + title_font->FontSize + 2.0f), subtitle_colour,
                  tile.subtitle);
    return clicked;
}

void draw_recent_header(RecentState& recent) {
    text("RECENT", 13, palette::kWeakText, Weight::Bold);
    // Takes off the item spacing, so the gap after the label comes to 8 points once that spacing
    // is added.
    space(8 - ImGui::GetStyle().ItemSpacing.y);
    const char* pills[] = {"All", "Received", "Sent"};
    // Parallel to pills: index i names filters[i], and the loop's bound of 3 matches both arrays.
    const RecentFilter filters[] = {RecentFilter::All, RecentFilter::Received, RecentFilter::Sent};
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImFont* f = font(13);
    for (int i = 0; i < 3; ++i) {
        if (i > 0) ImGui::SameLine(0, 8);
        const ImVec2 label = f->CalcTextSizeA(13, FLT_MAX, 0, pills[i]);
        const float width = label.x + 24.0f;
        const ImVec2 min = ImGui::GetCursorScreenPos();
        const ImVec2 max(min.x + width, min.y + 30);
        // Every pill uses "##pill", so the index is pushed to tell them apart.
        ImGui::PushID(i);
        const bool pressed = ImGui::InvisibleButton("##pill", ImVec2(width, 30));
        ImGui::PopID();
        // The filter is set before selected is read, so a pressed pill already looks selected on
        // the same frame.
        if (keyboard_focus::last_item(15.0f) || pressed) recent.set_filter(filters[i]);
        const bool selected = recent.filter() == filters[i];
        const bool hovered = ImGui::IsItemHovered();
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        draw->AddRectFilled(min, max,
                            selected  ? palette::kAccent
                            : hovered ? palette::kFaint
                                      : palette::kWindow,
                            15.0f);
        draw->AddRect(min, max, selected ? palette::kAccent : palette::kOutline, 15.0f, 0, 1.0f);
        draw->AddText(f, 13, ImVec2(min.x + 12, min.y + (30 - label.y) * 0.5f),
                      selected ? palette::kOnAccent : palette::kText, pills[i]);
    }
}

// The picture fitted into the square, centred, keeping its proportions.
void draw_fitted(ImDrawList* draw, const std::string& name, PictureSize size, ImVec2 min, float side) {
    // A picture with a zero side has no proportions to keep, so nothing is drawn.
    if (size.width == 0 || size.height == 0) return;
    // The longer side fills the square. A 200 × 100 picture in a 56-point square scales by 0.28 to
    // 56 × 28 and is placed 14 points down.
    const float scale = side / static_cast<float>(std::max(size.width, size.height));
    const float w = static_cast<float>(size.width) * scale, h = static_cast<float>(size.height) * scale;
    const ImVec2 at(min.x + (side - w) * 0.5f, min.y + (side - h) * 0.5f);
    draw_named_texture(draw, name, at, ImVec2(at.x + w, at.y + h));
}

enum class RowAction { None, Open, Resend, Reveal, OpenFile };

// One item of the list: 76 points high across the column.
RowAction draw_recent_row(RecentState& recent, const RecentItem& item, const RecentRow& row, float width,
                          std::int64_t now) {
    constexpr float kHeight = 76.0f, kSquare = 56.0f, kInset = 10.0f, kGap = 8.0f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + kHeight);
    RowAction action = RowAction::None;

    // The buttons, right to left: Open, Show in folder, Send again.
    const bool resend = item.is_text() || item.has_kept_copy();
    std::vector<std::pair<const char*, RowAction>> buttons;
    if (item.has_kept_copy()) {
        // Buttons are laid out from the right in list order, so Open ends up rightmost.
        buttons.emplace_back("Open", RowAction::OpenFile);
        buttons.emplace_back("Show in folder", RowAction::Reveal);
    }
    if (resend) buttons.emplace_back("Send again", RowAction::Resend);
    // The row's fill goes under the buttons drawn before it is known whether
    // the pointer is over the row.
    draw->ChannelsSplit(2);
    draw->ChannelsSetCurrent(1);
    float right = max.x - kInset;
    // The item's id scopes the IDs, so each row's buttons and "##row" stay apart from other rows.
    ImGui::PushID(item.id.c_str());
    for (const auto& [label, what] : buttons) {
        const float w = secondary_button_width(label);
        right -= w;
        // The 48-point buttons are centred in the row: (76 − 48) / 2 = 14 points down.
        ImGui::SetCursorScreenPos(ImVec2(right, min.y + (kHeight - 48.0f) * 0.5f));
        if (secondary_button(label)) action = what;
        right -= kGap;
    }
    if (!row.not_kept.empty()) {
        // Where the buttons would be: why there are none.
        ImFont* note_font = font(13);
        const char* begin = row.not_kept.c_str();
        const ImVec2 size = note_font->CalcTextSizeA(13, FLT_MAX, 0.0f, begin, begin + row.not_kept.size());
        // The note ends where the buttons would start, 6 points clear of them or of the inset.
        right -= size.x + 6.0f;
        draw->AddText(note_font, 13, ImVec2(right, std::floor(min.y + (kHeight - size.y) * 0.5f)), palette::kWeakText,
                      begin, begin + row.not_kept.size());
        right -= kGap;
    }

    // The rest of the row opens the item.
    ImGui::SetCursorScreenPos(min);
    // The open area runs from the row's left edge up to the buttons or note. It is at least 1
    // point wide because an invisible button may not have a zero size.
    const float area = std::max(1.0f, right - min.x);
    const bool row_pressed = ImGui::InvisibleButton("##row", ImVec2(area, kHeight));
    // Assigned after the buttons, so a row press overrides a button's action in the same frame.
    if (keyboard_focus::last_item(14.0f) || row_pressed) action = RowAction::Open;
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::PopID();

    // Hover is known now, so the row's background and outline go into channel 0; drawing then
    // returns to channel 1 for the thumbnail and text.
    draw->ChannelsSetCurrent(0);
    draw->AddRectFilled(min, max, hovered ? palette::kFaint : palette::kWindow, 14.0f);
    draw->AddRect(min, max, palette::kOutline, 14.0f, 0, 1.0f);
    draw->ChannelsSetCurrent(1);

    const ImVec2 square(min.x + kInset, min.y + kInset);
    draw->AddRectFilled(square, ImVec2(square.x + kSquare, square.y + kSquare), palette::kDeep, 10.0f);
    if (auto name = recent.thumbnail(item)) {
        draw_fitted(draw, *name, recent.picture_size(*name), square, kSquare);
    } else {
        // No picture: the kind of item, in small capitals.
        const std::string word = square_word(item);
        ImFont* word_font = font(13, Weight::Bold);
        const ImVec2 size = word_font->CalcTextSizeA(13, FLT_MAX, 0.0f, word.c_str());
        draw->AddText(
            word_font, 13,
            ImVec2(std::floor(square.x + (kSquare - size.x) * 0.5f), std::floor(square.y + (kSquare - size.y) * 0.5f)),
            palette::kWeakText, word.c_str());
    }

    const float text_x = square.x + kSquare + 14.0f;
    // Title, details and snippet are clipped 8 points before the buttons or note.
    const ImVec4 clip(text_x, min.y, right - kGap, max.y);
    const bool snippet = !row.snippet_line.empty();
    // With a snippet the lines start at 9 points instead of 17, making room for the extra line
    // below.
    float y = min.y + (snippet ? 9.0f : 17.0f);
    ImFont* title_font = font(15, Weight::Bold);
    draw->AddText(title_font, 15, ImVec2(text_x, y), palette::kText, item.title.data(),
                  item.title.data() + item.title.size(), 0.0f, &clip);
    y += 21.0f;
    const std::string details = row.details + "  ·  " + recent_age(item.created_unix(), now);
    draw->AddText(font(13), 13, ImVec2(text_x, y), palette::kWeakText, details.data(), details.data() + details.size(),
                  0.0f, &clip);
    if (snippet) {
        y += 19.0f;
        draw->AddText(font(13), 13, ImVec2(text_x, y), palette::kWeakText, row.snippet_line.data(),
                      row.snippet_line.data() + row.snippet_line.size(), 0.0f, &clip);
    }
    draw->ChannelsMerge();
    // Moves the cursor to the row's bottom and adds a zero-height Dummy, so the layout and scroll
    // height take in the whole row.
    ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
    ImGui::Dummy(ImVec2(width, 0));
    return action;
}

void draw_recent_list(AppState& state, float width) {
    RecentState& recent = state.recent();
    upload_recent_pictures(recent);
    draw_recent_header(recent);
    // Read once, so every row's age is measured from the same now.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    bool any = false;
    const auto& items = recent.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // rows() is indexed with the same i as items(), so the two must match in length and order.
        if (!recent.passes_filter(items[i])) continue;
        // The gap above the list is added once, before the first row that passes the filter.
        if (!any) space(10 - ImGui::GetStyle().ItemSpacing.y);
        any = true;
        const RecentItem& item = items[i];
        switch (draw_recent_row(recent, item, recent.rows()[i], width, now)) {
            case RowAction::None: break;
            // Open and Send again stop drawing the list at once; Show in folder and Open let the
            // remaining rows draw.
            case RowAction::Open: recent.open_item(item); return;
            // RecentItem(item) gives resend_recent its own copy rather than the list's element.
            case RowAction::Resend: state.resend_recent(RecentItem(item)); return;
            case RowAction::Reveal: recent.reveal(item); break;
            case RowAction::OpenFile: recent.open(item); break;
        }
    }
    // When no item passes the filter, including when there are none at all, a note takes the
    // list's place.
    if (!any) {
        space(6);
        wrapped_text("Nothing yet. What you send and receive shows up here, with a preview.", 14, palette::kWeakText);
    }
}

}  // namespace

void draw_home_screen(AppState& state) {
    ScrollArea scroll("##home");
    CentredColumn column;
    space(12);
    text("Move files between devices.", 26, palette::kText, Weight::Bold);
    text("Codes on a screen, or this Wi-Fi. Never the internet.", 15, palette::kWeakText);
    space(18 - ImGui::GetStyle().ItemSpacing.y);

    const Tile send{"##send", "↗", "Send", "Files, a folder, or text", true};
    const Tile receive{"##receive", "↙", "Receive", "Point the camera at the other screen", false};
    const float width = column.width();
    bool send_clicked, receive_clicked;
    if (width >= 700.0f) {
        // The two tiles split what is left after the 16-point gap; a 900-point column gives two
        // 442-point tiles.
        const float tile_width = (width - 16.0f) * 0.5f;
        send_clicked = draw_tile(send, tile_width);
        ImGui::SameLine(0, 16);
        receive_clicked = draw_tile(receive, tile_width);
    } else {
        send_clicked = draw_tile(send, width);
        receive_clicked = draw_tile(receive, width);
    }
    // Clicks are acted on only after both tiles are drawn, so both appear this frame whichever was
    // pressed.
    if (send_clicked) state.send().open_pick();
    if (receive_clicked) state.receive().start();

    space(24 - ImGui::GetStyle().ItemSpacing.y);
    draw_recent_list(state, width);
    space(12);
}

}  // namespace glint::desktop
