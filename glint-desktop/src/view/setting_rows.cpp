/*
 * Provides the building blocks of settings pages: a scoped card frame and two kinds of clickable
 * rows drawn by hand on the window's draw list. Each row places an invisible button over its area
 * for the mouse, accepts keyboard activation through keyboard_focus, and paints its own text and
 * shapes. Card works by scope: its constructor opens a group on the front draw channel, and its
 * destructor paints the frame on the back channel once the content's height is known, so rows
 * built between the two appear inside it.
 */
#include "view/setting_rows.hpp"
#include "view/keyboard_focus.hpp"

#include <cfloat>
#include <cmath>
#include <string>

#include "view/theme.hpp"
#include "view/widgets.hpp"

namespace glint::desktop {

namespace {

constexpr float kCardRadius = 14.0f;
constexpr float kCardMarginX = 18.0f;
constexpr float kCardMarginY = 14.0f;

// Unwrapped size of one line, for centring and row heights.
ImVec2 text_size(std::string_view line, float size, Weight weight = Weight::Regular) {
    return font(size, weight)->CalcTextSizeA(size, FLT_MAX, 0.0f, line.data(), line.data() + line.size());
}

void draw_text(ImDrawList* draw, ImVec2 at, std::string_view line, float size, ImU32 colour,
               Weight weight = Weight::Regular) {
    // Positions are floored to whole pixels so glyphs are not drawn at fractional offsets.
    draw->AddText(font(size, weight), size, ImVec2(std::floor(at.x), std::floor(at.y)), colour, line.data(),
                  line.data() + line.size());
}

// Only ASCII a–z change; every other byte, including those of multi-byte UTF-8 characters, passes
// through.
std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace

// Each push here is popped in the destructor in reverse order, so a Card must end in the same
// window and frame it began in.
Card::Card(std::string_view title, float width) : width_(width), inner_width_(width - 2 * kCardMarginX) {
    space(14);
    text(upper_case(title), 13, palette::kWeakText, Weight::Bold);
    draw_ = ImGui::GetWindowDrawList();
    // The frame is drawn behind the content once the content's height is known.
    draw_->ChannelsSplit(2);
    draw_->ChannelsSetCurrent(1);
    // min_ is the frame's top-left corner, just under the title.
    min_ = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(min_.x + kCardMarginX, min_.y + kCardMarginY));
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner_width_);
    ImGui::PushItemWidth(inner_width_);
}

Card::~Card() {
    ImGui::PopItemWidth();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    // After EndGroup, the last item is the group itself, so this is the bottom of all the card's
    // content plus the margin.
    const float bottom = ImGui::GetItemRectMax().y + kCardMarginY;
    const ImVec2 max(min_.x + width_, bottom);
    draw_->ChannelsSetCurrent(0);
    draw_->AddRectFilled(min_, max, palette::kWindow, kCardRadius);
    draw_->AddRect(min_, max, palette::kOutline, kCardRadius, 0, 1.0f);
    draw_->ChannelsMerge();
    ImGui::SetCursorScreenPos(min_);
    // The Dummy reserves the whole frame, so whatever follows the card starts below it.
    ImGui::Dummy(ImVec2(width_, bottom - min_.y));
}

bool switch_row(const char* id, std::string_view title, std::string_view description, bool& on, float width) {
    constexpr float kSwitchW = 46.0f, kSwitchH = 26.0f, kKnob = 10.0f;
    const float title_h = text_size(title, 15).y;
    // A title line, a 2 px gap and the description; the row is at least as tall as the switch.
    const float height = title_h + 2 + text_size(description, 13).y;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::PushID(id);
    bool clicked = ImGui::InvisibleButton("##switch", ImVec2(width, std::max(height, kSwitchH)));
    ImGui::PopID();
    // A keyboard activation on the row counts as a click.
    clicked = keyboard_focus::last_item(kCardRadius) || clicked;
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked) on = !on;

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw_text(draw, min, title, 15, palette::kText);
    draw_text(draw, ImVec2(min.x, min.y + title_h + 2), description, 13, palette::kWeakText);
    const float row_h = std::max(height, kSwitchH);
    // The switch is right-aligned and centred vertically: a 40 px row puts its top 7 px below the
    // row's top.
    const ImVec2 s_min(min.x + width - kSwitchW, min.y + (row_h - kSwitchH) * 0.5f);
    const ImVec2 s_max(s_min.x + kSwitchW, s_min.y + kSwitchH);
    draw->AddRectFilled(s_min, s_max, on ? palette::kAccent : palette::kFaint, kSwitchH * 0.5f);
    draw->AddRect(s_min, s_max, palette::kOutline, kSwitchH * 0.5f, 0, 1.0f);
    // The knob sits at the right end when on and at the left end when off.
    const float knob_x = on ? s_max.x - kSwitchH * 0.5f : s_min.x + kSwitchH * 0.5f;
    draw->AddCircleFilled(ImVec2(knob_x, s_min.y + kSwitchH * 0.5f), kKnob,
                          on ? palette::kOnAccent : palette::kWeakText);
    return clicked;
}

std::optional<std::size_t> choice_row(std::string_view id, const std::vector<ChoiceOption>& options,
                                      std::optional<std::size_t> selected, float width) {
    // Without options there is nothing to draw, and the segment width below would divide by zero.
    if (options.empty()) return std::nullopt;
    bool two_lines = false;
    // One option with a second line makes every segment the 60 px height.
    for (const ChoiceOption& option : options) two_lines = two_lines || !option.second_line.empty();
    const float height = two_lines ? 60.0f : 48.0f;
    constexpr float kInset = 4.0f;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, ImVec2(min.x + width, min.y + height), palette::kWindow, kCardRadius);
    draw->AddRect(min, ImVec2(min.x + width, min.y + height), palette::kOutline, kCardRadius, 0, 1.0f);

    // Segments share the width equally: 300 px with 3 options gives 100 px each.
    const float segment = width / static_cast<float>(options.size());
    std::optional<std::size_t> clicked;
    ImGui::PushID(id.data(), id.data() + id.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        const ImVec2 seg_min(min.x + segment * static_cast<float>(i), min.y);
        ImGui::SetCursorScreenPos(seg_min);
        ImGui::PushID(static_cast<int>(i));
        const bool pressed = ImGui::InvisibleButton("##segment", ImVec2(segment, height));
        ImGui::PopID();
        if (keyboard_focus::last_item(10.0f) || pressed) clicked = i;
        const bool hovered = ImGui::IsItemHovered();
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        // An empty selection equals no index, so no segment is highlighted.
        const bool is_selected = selected == i;
        const ImVec2 fill_min(seg_min.x + kInset, seg_min.y + kInset);
        const ImVec2 fill_max(seg_min.x + segment - kInset, seg_min.y + height - kInset);
        if (is_selected) {
            draw->AddRectFilled(fill_min, fill_max, palette::kAccent, 10.0f);
        } else if (hovered) {
            draw->AddRectFilled(fill_min, fill_max, palette::kFaint, 10.0f);
        }
        const ImU32 colour = is_selected ? palette::kOnAccent : palette::kText;
        const ChoiceOption& option = options[i];
        const float centre_x = seg_min.x + segment * 0.5f;
        const float centre_y = seg_min.y + height * 0.5f;
        const ImVec2 label = text_size(option.label, 15);
        if (option.second_line.empty()) {
            draw_text(draw, ImVec2(centre_x - label.x * 0.5f, centre_y - label.y * 0.5f), option.label, 15, colour);
        } else {
            const ImVec2 second = text_size(option.second_line, 13);
            draw_text(draw, ImVec2(centre_x - label.x * 0.5f, centre_y - 9 - label.y * 0.5f), option.label, 15, colour);
            draw_text(draw, ImVec2(centre_x - second.x * 0.5f, centre_y + 11 - second.y * 0.5f), option.second_line, 13,
                      is_selected ? palette::rgb(61, 68, 80) : palette::kWeakText);
        }
    }
    ImGui::PopID();
    // The buttons moved the cursor segment by segment; it returns to the row's start and the Dummy
    // reserves the full row once.
    ImGui::SetCursorScreenPos(min);
    ImGui::Dummy(ImVec2(width, height));
    return clicked;
}

}  // namespace glint::desktop
