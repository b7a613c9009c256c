#include "view/widgets.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <imgui_internal.h>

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
    return text.substr(0, text.find("##"));
}

Click click_area(const char* id, ImVec2 size, bool enabled) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::PushID(id);
    const bool pressed = ImGui::InvisibleButton("##button", size);
    ImGui::PopID();
    widget_map::note(visible(id));
    const bool hovered = enabled && ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return {pos, ImVec2(pos.x + size.x, pos.y + size.y), hovered, enabled && pressed};
}

void centred_label(ImDrawList* draw, const char* label, ImFont* f, float size, ImU32 colour, ImVec2 min, ImVec2 max,
                   float centre_y) {
    const ImVec2 extent = f->CalcTextSizeA(size, FLT_MAX, 0.0f, label);
    const ImVec2 at((min.x + max.x - extent.x) * 0.5f, centre_y - extent.y * 0.5f);
    draw->AddText(f, size, ImVec2(std::floor(at.x), std::floor(at.y)), colour, label);
}

}  // namespace

bool primary_button(const char* label, float width, const char* second_line, bool enabled) {
    const float height = second_line ? 72.0f : 56.0f;
    const Click c = click_area(label, ImVec2(width, height), enabled);
    ImDrawList* draw = ImGui::GetWindowDrawList();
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
    return std::max(72.0f, font(15)->CalcTextSizeA(15, FLT_MAX, 0.0f, text.c_str()).x + 28.0f);
}

bool secondary_button(const char* label, bool selected, bool enabled) {
    const Click c = click_area(label, ImVec2(secondary_button_width(label), 48), enabled);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(c.min, c.max, (c.hovered || selected) ? palette::kFaint : palette::kWindow, 12.0f);
    draw->AddRect(c.min, c.max, palette::kOutline, 12.0f, 0, 1.0f);
    const std::string text(visible(label));
    centred_label(draw, text.c_str(), font(15), 15, enabled ? palette::kText : palette::rgb(90, 96, 108), c.min, c.max,
                  (c.min.y + c.max.y) * 0.5f);
    return c.clicked;
}

bool outlined_button(const char* label, ImVec2 size, bool enabled) {
    const Click c = click_area(label, size, enabled);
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
    // The switch Tab last gave the keyboard focus to; a mouse click takes it away.
    static ImGuiID keyboard_focus = 0;

    const std::string text_label(visible(label));
    ImFont* f = font(kTextSize);
    const ImVec2 extent = f->CalcTextSizeA(kTextSize, FLT_MAX, 0.0f, text_label.c_str());
    const ImVec2 size(kTrackW + (text_label.empty() ? 0.0f : kGap + extent.x), std::max(kTrackH, extent.y));
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImGuiID id = window->GetID(label);
    const ImVec2 min = window->DC.CursorPos;
    const ImRect box(min, ImVec2(min.x + size.x, min.y + size.y));
    ImGui::ItemSize(size);
    // Inputable: Tab stops here as it does at text fields.
    if (!ImGui::ItemAdd(box, id, nullptr, enabled ? ImGuiItemFlags_Inputable : ImGuiItemFlags_Disabled)) return false;

    bool hovered = false, held = false;
    bool changed = enabled && ImGui::ButtonBehavior(box, id, &hovered, &held);
    if (changed || (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !hovered)) keyboard_focus = 0;
    if (enabled && ((ImGui::GetItemStatusFlags() & ImGuiItemStatusFlags_FocusedByTabbing) != 0 ||
                    GImGui->NavActivateInputId == id)) {
        keyboard_focus = id;
    }
    // The toolkit's tabbing starts only from a focused item: with nothing
    // focused, Tab lands on the first switch of the page.
    if (enabled && ImGui::GetFocusID() == 0 && !ImGui::IsAnyItemActive() &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab), false)) {
        ImGui::SetFocusID(id, window);
        keyboard_focus = id;
    }
    const bool focused = enabled && keyboard_focus == id && ImGui::GetFocusID() == id;
    if (focused && !changed &&
        (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false))) {
        changed = true;
    }
    if (changed) on = !on;
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 track_min(min.x, min.y + (size.y - kTrackH) * 0.5f);
    const ImVec2 track_max(track_min.x + kTrackW, track_min.y + kTrackH);
    const float radius = kTrackH * 0.5f;
    ImU32 track = on ? palette::kAccent : (hovered ? palette::kWidgetHovered : palette::kFaint);
    if (!enabled) track = on ? palette::rgb(110, 130, 60) : palette::rgb(36, 40, 48);
    draw->AddRectFilled(track_min, track_max, track, radius);
    if (!on) draw->AddRect(track_min, track_max, palette::kOutline, radius, 0, 1.0f);
    if (focused) {
        draw->AddRect(ImVec2(track_min.x - 3, track_min.y - 3), ImVec2(track_max.x + 3, track_max.y + 3),
                      palette::kText, radius + 3, 0, 2.0f);
    }
    const float knob_x = on ? track_max.x - radius : track_min.x + radius;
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
    if (open_columns > 0) {
        text(paragraph, size, colour, weight);
        return;
    }
    ImGui::PushTextWrapPos(0.0f);
    text(paragraph, size, colour, weight);
    ImGui::PopTextWrapPos();
}

void space(float points) { ImGui::SetCursorPosY(ImGui::GetCursorPosY() + points); }

CentredColumn::CentredColumn() {
    const float available = ImGui::GetContentRegionAvail().x;
    width_ = std::min(available, 1040.0f);
    indent_ = std::max(0.0f, (available - width_) * 0.5f);
    if (indent_ > 0.0f) ImGui::Indent(indent_);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width_);
    ImGui::PushItemWidth(width_);
    ++open_columns;
}

CentredColumn::~CentredColumn() {
    --open_columns;
    ImGui::PopItemWidth();
    ImGui::PopTextWrapPos();
    if (indent_ > 0.0f) ImGui::Unindent(indent_);
}

ScrollArea::ScrollArea(const char* id) { ImGui::BeginChild(id, ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground); }

ScrollArea::~ScrollArea() { ImGui::EndChild(); }

}  // namespace glint::desktop
