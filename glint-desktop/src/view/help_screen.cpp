/*
 * Draws the Help page as a scrolled column of collapsible topics. Each topic from help_topics()
 * gets a full-width clickable header with its title and a plus or minus sign. Its body appears
 * beneath while HelpTopics reports it open, and a click on the header toggles it. A topic
 * requested from elsewhere is scrolled to on every frame until its header lies wholly inside the
 * window. HelpTopics is then told through scrolled_into_view.
 */
#include <cfloat>
#include <cmath>
#include <string>

#include "state/help_topics.hpp"
#include "view/keyboard_focus.hpp"
#include "view/page_heading.hpp"
#include "view/screens.hpp"
#include "view/widget_map.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

namespace {

constexpr float kHeaderHeight = 52.0f;
constexpr float kMarginX = 18.0f;

// The topic's header across the column; returns whether it was clicked.
bool topic_header(const HelpTopic& topic, bool open, float width) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const std::string id(topic.id);
    // The topic id is the button ID, so each topic needs a distinct id for its header to act on
    // its own.
    bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(width, kHeaderHeight));
    clicked = keyboard_focus::last_item(12.0f) || clicked;
    widget_map::note(topic.title);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImVec2 max(min.x + width, min.y + kHeaderHeight);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, (open || hovered) ? palette::kFaint : palette::kWindow, 14.0f);
    const float middle = min.y + kHeaderHeight * 0.5f;
    ImFont* title_font = font(17, Weight::Bold);
    const std::string title(topic.title);
    const ImVec2 title_size = title_font->CalcTextSizeA(17, FLT_MAX, 0.0f, title.c_str());
    draw->AddText(title_font, 17, ImVec2(min.x + kMarginX, std::floor(middle - title_size.y * 0.5f)), palette::kText,
                  title.c_str());
    // Open topics show a minus sign (U+2212); closed ones show a plus.
    const char* sign = open ? "\u2212" : "+";
    ImFont* sign_font = font(22);
    const ImVec2 sign_size = sign_font->CalcTextSizeA(22, FLT_MAX, 0.0f, sign);
    draw->AddText(sign_font, 22, ImVec2(max.x - kMarginX - sign_size.x, std::floor(middle - sign_size.y * 0.5f)),
                  palette::kAccent, sign);
    return clicked;
}

// The body's lines; list lines ("- ") get a bullet and wrap beside it.
void topic_body(std::string_view body, float width) {
    space(2);
    ImGui::Indent(kMarginX);
    // The wrap width is the column less the margin on both sides, measured from the indented
    // cursor.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 2 * kMarginX);
    while (!body.empty()) {
        const auto end = body.find('\n');
        std::string_view line = body.substr(0, end);
        // A line starting with "- " loses that prefix and gets an accent bullet placed 8 points
        // before the text on the same line.
        if (line.starts_with("- ")) {
            text("\u2022", 15, palette::kAccent);
            ImGui::SameLine(0.0f, 8.0f);
            line.remove_prefix(2);
        }
        text(line, 15, palette::kText);
        // A body without a final newline stops here. One that ends in a newline empties the view
        // and leaves the loop, so no blank last line is drawn.
        if (end == std::string_view::npos) break;
        body.remove_prefix(end + 1);
    }
    ImGui::PopTextWrapPos();
    ImGui::Unindent(kMarginX);
    space(8);
}

}  // namespace

void draw_help_screen(AppState& state) {
    ScrollArea scroll("##page");
    CentredColumn column;
    draw_page_heading(screen_title(Screen::HelpPage), "How Glintpost works, and how to get the best from it.");
    space(8);
    HelpTopics& help = state.help();
    for (const HelpTopic& topic : help_topics()) {
        const bool requested = help.topic() == topic.id;
        // The request stays until the header is in full view: the page's
        // height is only known once it has been drawn.
        if (requested) ImGui::SetScrollHereY(0.0f);
        if (topic_header(topic, help.is_open(topic.id), column.width())) help.toggle(topic.id);
        if (requested) {
            // The header counts as in view only when both its top and bottom edges lie within the
            // window's screen rectangle.
            const float top = ImGui::GetWindowPos().y;
            const float bottom = top + ImGui::GetWindowHeight();
            if (ImGui::GetItemRectMin().y >= top && ImGui::GetItemRectMax().y <= bottom) help.scrolled_into_view();
        }
        if (help.is_open(topic.id)) topic_body(topic.body, column.width());
        space(2);
    }
    space(20);
}

}  // namespace glint::desktop
