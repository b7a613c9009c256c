/*
 * Draws the app's own buttons and switch over toolkit InvisibleButtons. click_area reserves the
 * rectangle, joins the mouse press with keyboard_focus activation, names the item in widget_map,
 * and each button then paints its shape and label onto the window's draw list. Text helpers, a
 * spinner and a spacing helper follow. CentredColumn and ScrollArea are scopes whose destructors
 * undo what their constructors pushed, and CentredColumn shares open_columns with wrapped_text.
 */
#include "view/widgets.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <string>

#include "view/keyboard_focus.hpp"
#include "view/widget_map.hpp"

namespace glint::desktop {

namespace {

struct Click {
    ImVec2 min, max;
    bool hovered;
    bool clicked;
};

// The visible label: everything before "##", which only keeps ids apart.
std::string_view visible(const char* label) {
    std::string_view text(label);
    // For example, "Clear##confirm" gives "Clear"; without "##", find returns npos and the whole
    // label is kept.
    return text.substr(0, text.find("##"));
}

Click click_area(const char* id, ImVec2 size, float rounding, bool enabled) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Pushing the label as an id keeps the inner "##button" id distinct for each label.
    ImGui::PushID(id);
    bool pressed = ImGui::InvisibleButton("##button", size);
    ImGui::PopID();
    // A keyboard activation counts as a press; the result holds only when enabled, so a disabled
    // button still takes its space but never reports a click.
    pressed = keyboard_focus::last_item(rounding, enabled) || pressed;
    // Mapped under its visible text, so buttons that differ only after "##" share a name in the
    // map.
    widget_map::note(visible(id));
    const bool hovered = enabled && ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return {pos, ImVec2(pos.x + size.x, pos.y + size.y), hovered, enabled && pressed};
}

void centred_label(ImDrawList* draw, const char* label, ImFont* f, float size, ImU32 colour, ImVec2 min, ImVec2 max,
                   float centre_y) {
    const ImVec2 extent = f->CalcTextSizeA(size, FLT_MAX, 0.0f, label);
    // Centred horizontally between min and max and vertically on centre_y, then floored to whole
    // pixels for crisp text.
    const ImVec2 at((min.x + max.x - extent.x) * 0.5f, centre_y - extent.y * 0.5f);
    draw->AddText(f, size, ImVec2(std::floor(at.x), std::floor(at.y)), colour, label);
}

}  // namespace

bool primary_button(const char* label, float width, const char* second_line, bool enabled) {
    const float height = second_line ? 72.0f : 56.0f;
    const Click c = click_area(label, ImVec2(width, height), 16.0f, enabled);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The fill is grey when disabled, otherwise the accent, with a lighter accent when hovered.
    const ImU32 fill = !enabled ? palette::rgb(70, 72, 76) : c.hovered ? palette::kAccentHovered : palette::kAccent;
    draw->AddRectFilled(c.min, c.max, fill, 16.0f);
    const std::string label_text(visible(label));
    ImFont* label_font = font(20, Weight::Bold);
    const ImU32 label_colour = enabled ? palette::kOnAccent : palette::rgb(30, 32, 36);
    if (second_line) {
        centred_label(draw, label_text.c_str(), label_font, 20, label_colour, c.min, c.max, c.min.y + 26);
        centred_label(draw, second_line, font(13), 13, enabled ? palette::rgb(61, 68, 80) : palette::rgb(40, 42, 46),
                      c.min, c.max, c.min.y + 50);
    } else {
        centred_label(draw, label_text.c_str(), label_font, 20, label_colour, c.min, c.max, (c.min.y + c.max.y) * 0.5f);
    }
    return c.clicked;
}

float secondary_button_width(const char* label) {
    const std::string text(visible(label));
    // Text width plus 28 points of padding, with a minimum of 72. For example, text 30 wide gives
    // 72 and text 100 wide gives 128.
    return std::max(72.0f, font(15)->CalcTextSizeA(15, FLT_MAX, 0.0f, text.c_str()).x + 28.0f);
}

bool secondary_button(const char* label, bool selected, bool enabled) {
    const Click c = click_area(label, ImVec2(secondary_button_width(label), 48), 12.0f, enabled);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // A selected button keeps the hovered fill.
    draw->AddRectFilled(c.min, c.max, (c.hovered || selected) ? palette::kFaint : palette::kWindow, 12.0f);
    draw->AddRect(c.min, c.max, palette::kOutline, 12.0f, 0, 1.0f);
    const std::string text(visible(label));
    centred_label(draw, text.c_str(), font(15), 15, enabled ? palette::kText : palette::rgb(90, 96, 108), c.min, c.max,
                  (c.min.y + c.max.y) * 0.5f);
    return c.clicked;
}

bool destructive_button(const char* label) {
    constexpr ImU32 kRed = palette::rgb(240, 113, 113);
    // Always enabled, so the red style never has a disabled look.
    const Click c = click_area(label, ImVec2(secondary_button_width(label), 48), 12.0f, true);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(c.min, c.max, c.hovered ? palette::rgb(62, 24, 28) : palette::kWindow, 12.0f);
    draw->AddRect(c.min, c.max, kRed, 12.0f, 0, 1.0f);
    const std::string text(visible(label));
    centred_label(draw, text.c_str(), font(15), 15, kRed, c.min, c.max, (c.min.y + c.max.y) * 0.5f);
    return c.clicked;
}

bool outlined_button(const char* label, ImVec2 size, bool enabled) {
    const Click c = click_area(label, size, 16.0f, enabled);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(c.min, c.max, c.hovered ? palette::kFaint : palette::kWindow, 16.0f);
    draw->AddRect(c.min, c.max, enabled ? palette::kOutline : palette::rgb(36, 40, 48), 16.0f, 0, 1.0f);
    const std::string text(visible(label));
    centred_label(draw, text.c_str(), font(17), 17, enabled ? palette::kText : palette::rgb(90, 96, 108), c.min, c.max,
                  (c.min.y + c.max.y) * 0.5f);
    return c.clicked;
}

bool toggle_switch(const char* label, bool& on, bool enabled) {
    constexpr float kTrackW = 46.0f, kTrackH = 26.0f, kKnob = 10.0f, kGap = 12.0f, kTextSize = 15.0f;
    const std::string text_label(visible(label));
    ImFont* f = font(kTextSize);
    const ImVec2 extent = f->CalcTextSizeA(kTextSize, FLT_MAX, 0.0f, text_label.c_str());
    // The switch is 46 points wide, plus 12 and the text width when there is a label; its height
    // is the larger of 26 and the text height.
    const ImVec2 size(kTrackW + (text_label.empty() ? 0.0f : kGap + extent.x), std::max(kTrackH, extent.y));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::PushID(label);
    // Taken inside the same pushed id as the InvisibleButton, so keyboard_focus::control refers to
    // that button.
    const ImGuiID id = ImGui::GetID("##switch");
    const bool clicked = ImGui::InvisibleButton("##switch", size);
    const bool held = ImGui::IsItemActive();
    ImGui::PopID();
    const bool hovered = enabled && ImGui::IsItemHovered();
    const float radius = kTrackH * 0.5f;
    const ImVec2 track_min(min.x, min.y + (size.y - kTrackH) * 0.5f);
    const ImVec2 track_max(track_min.x + kTrackW, track_min.y + kTrackH);
    // The ring goes round the track, the part that changes.
    const bool keyed = keyboard_focus::control(id, track_min, track_max, radius, enabled);
    // on flips at most once per frame, from either a click or a key, and only when enabled.
    const bool changed = enabled && (clicked || keyed);
    if (changed) on = !on;
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    ImU32 track = on ? palette::kAccent : (hovered ? palette::kWidgetHovered : palette::kFaint);
    // Disabled colours override the enabled and hovered ones.
    if (!enabled) track = on ? palette::rgb(110, 130, 60) : palette::rgb(36, 40, 48);
    draw->AddRectFilled(track_min, track_max, track, radius);
    if (!on) draw->AddRect(track_min, track_max, palette::kOutline, radius, 0, 1.0f);
    // The knob sits one radius in from the end: with a 46-wide track and radius 13, that is 33
    // from the left when on and 13 when off.
    const float knob_x = on ? track_max.x - radius : track_min.x + radius;
    // The knob grows by one point while the mouse holds the switch.
    draw->AddCircleFilled(ImVec2(knob_x, track_min.y + radius), held ? kKnob + 1 : kKnob,
                          on ? palette::kOnAccent : palette::kWeakText);
    if (!text_label.empty()) {
        draw->AddText(f, kTextSize, ImVec2(track_max.x + kGap, std::floor(min.y + (size.y - extent.y) * 0.5f)),
                      enabled ? palette::kText : palette::rgb(90, 96, 108), text_label.c_str());
    }
    return changed;
}

void text(std::string_view line, float size, ImU32 colour, Weight weight) {
    ImGui::PushFont(font(size, weight));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// Columns set their own wrap position; outside one, text wraps at the window's edge.
static int open_columns = 0;

void wrapped_text(std::string_view paragraph, float size, ImU32 colour, Weight weight) {
    // Inside a column, the column's pushed wrap position already applies, so nothing more is
    // pushed.
    if (open_columns > 0) {
        text(paragraph, size, colour, weight);
        return;
    }
    // A wrap position of 0 wraps at the right edge of the window's content.
    ImGui::PushTextWrapPos(0.0f);
    text(paragraph, size, colour, weight);
    ImGui::PopTextWrapPos();
}

void draw_spinner(ImDrawList* draw, ImVec2 centre, float radius, ImU32 colour) {
    constexpr double kTurnsPerSecond = 1.0;
    constexpr float kPi = std::numbers::pi_v<float>;
    // The start angle turns once a second; the arc covers three quarters of a circle in 24
    // segments.
    const auto start = static_cast<float>(ImGui::GetTime() * kTurnsPerSecond * 2.0 * std::numbers::pi);
    draw->PathArcTo(centre, radius, start, start + 1.5f * kPi, 24);
    draw->PathStroke(colour, ImDrawFlags_None, 2.0f);
}

// Moves only the cursor; a negative value pulls the next item up.
void space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

CentredColumn::CentredColumn() {
    const float available = ImGui::GetContentRegionAvail().x;
    // The column is capped at 1040 points and centred; for example, 1300 available gives an indent
    // of 130.
    width_ = std::min(available, 1040.0f);
    indent_ = std::max(0.0f, (available - width_) * 0.5f);
    if (indent_ > 0.0f) ImGui::Indent(indent_);
    // Text wraps at the column's right edge, not at the window's.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width_);
    ImGui::PushItemWidth(width_);
    ++open_columns;
}

// Undoes the constructor's pushes in reverse order.
CentredColumn::~CentredColumn() {
    --open_columns;
    ImGui::PopItemWidth();
    ImGui::PopTextWrapPos();
    if (indent_ > 0.0f) ImGui::Unindent(indent_);
}

ScrollArea::ScrollArea(const char* id) {
    // A size of 0 by 0 fills the space left. The destructor always calls EndChild, which the
    // toolkit requires whatever BeginChild returns.
    ImGui::BeginChild(id, ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground | keyboard_focus::kWindowFlags);
}

ScrollArea::~ScrollArea() { ImGui::EndChild(); }

}  // namespace glint::desktop
